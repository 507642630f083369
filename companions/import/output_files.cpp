/*
 * Decides whether a DEM's description may go beside it, checks the output folder, and puts both
 * files in place. The path checks only look and write nothing, so they can run before the long
 * work, while WriteDemAndDescription repeats none of them and relies on its caller having made
 * them. Each function returns an empty Problem for success, and a system error becomes a message
 * naming the path concerned.
 */
#include "companions/import/output_files.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/plain_file.h"

namespace {

Problem CannotWrite(const std::string& path, int error) {
  return Problem{path, "cannot write: " + PlainFileProblem(error)};
}

}  // namespace

Problem DescriptionPathProblem(const RunInputs& read, const std::string& dem, const std::string& description) {
  // The text comparison needs neither file to exist, so it catches a clash even before the DEM is
  // first written.
  if (description == dem || SameFile(description, dem)) {
    return Problem{dem, "is where its terrain description " + description +
                            " would go: give the DEM a name that does not end in .terrain.json"};
  }
  if (Problem input = OutputAmongInputs(description, read); Failed(input)) return input;
  struct stat named {};
  // lstat looks at a link itself, so even a link that leads nowhere counts as something found.
  // Only ENOENT means the name is free; any other error is a refusal.
  if (lstat(description.c_str(), &named) != 0) {
    return errno == ENOENT ? Problem{} : CannotWrite(description, errno);
  }
  if (S_ISREG(named.st_mode)) return {};
  if (S_ISDIR(named.st_mode)) return CannotWrite(description, EISDIR);
  const std::string what = S_ISLNK(named.st_mode) ? "a symbolic link" : "not a regular file";
  return Problem{description, "cannot write: " + what +
                                  ", which the terrain description beside the DEM never replaces; nothing is written"};
}

std::string OutputFolder(const std::string& output) {
  const size_t slash = output.find_last_of('/');
  // The kept slash makes "/a.tif" give "/" rather than an empty path.
  return slash == std::string::npos ? "." : output.substr(0, slash + 1);
}

Problem OutputFolderProblem(const std::string& output) {
  struct stat status {};
  // The error is stat's own when it fails, 0 for a folder, and ENOTDIR for anything else; a link
  // to a folder passes, since stat follows it.
  const int error = stat(OutputFolder(output).c_str(), &status) != 0 ? errno : S_ISDIR(status.st_mode) ? 0 : ENOTDIR;
  if (error != 0) return Problem{output, "cannot write: " + PlainFileProblem(error)};
  return {};
}

bool DemWrittenThrough(const std::string& dem) {
  struct stat status {};
  // A path that does not exist yet gives false, and a link to a pipe or character device gives
  // true.
  return stat(dem.c_str(), &status) == 0 && (S_ISFIFO(status.st_mode) || S_ISCHR(status.st_mode));
}

Problem WriteDemAndDescription(const std::string& demPath, const std::vector<uint8_t>& dem,
                               const std::string& descriptionPath, const std::string& description) {
  // Made before the files: once they exist, nothing may fail for memory
  // and leave them behind.
  const std::vector<uint8_t> text(description.begin(), description.end());
  AtomicFile demFile, descriptionFile;
  if (const int error = BeginAtomicFile(demPath, demFile); error != 0) return CannotWrite(demPath, error);
  const bool described = !descriptionPath.empty();
  if (described) {
    if (const int error = BeginAtomicFile(descriptionPath, descriptionFile); error != 0) {
      AbandonAtomicFile(demFile);
      return CannotWrite(descriptionPath, error);
    }
  }
  const auto abandonBoth = [&](const std::string& path, int error) {
    AbandonAtomicFile(demFile);
    AbandonAtomicFile(descriptionFile);
    return CannotWrite(path, error);
  };
  if (const int error = WriteAtomicFile(demFile, dem.data(), dem.size()); error != 0) {
    return abandonBoth(demPath, error);
  }
  if (described) {
    if (const int error = WriteAtomicFile(descriptionFile, text.data(), text.size()); error != 0) {
      return abandonBoth(descriptionPath, error);
    }
    // By now the DEM's bytes are all in its temporary file, so a full disk has shown itself before
    // either name changes. If this step fails, the DEM's temporary is dropped and the old DEM
    // stays.
    if (const int error = FinishAtomicFile(descriptionFile); error != 0) {
      AbandonAtomicFile(demFile);
      return CannotWrite(descriptionPath, error);
    }
  }
  if (const int error = FinishAtomicFile(demFile); error != 0) return CannotWrite(demPath, error);
  return {};
}
