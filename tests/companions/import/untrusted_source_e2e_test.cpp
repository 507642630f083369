// tervolk-import on sources made to reach past the file the user named: a
// VRT reading the raw bytes of a secret, a memory pointer, a Python pixel
// function, named pipes, devices and folders, the network. Each is refused
// before GDAL reads a pixel: the message, exit 1, every file as it was and
// none added, no request at a server on 127.0.0.1. Local archives and plain
// VRTs still import, and --trust-source lets the raw band in.
#include <arpa/inet.h>
#include <cpl_vsi.h>
#include <gdal.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/companions/import/dem_reading.h"
#include "tests/companions/import/real_rasters.h"
#include "tests/support/fresh_directory.h"
#include "tests/support/run_binary.h"

namespace {

// The secret has the shape of a line in a password file. OldDem is placed where the import would
// write its output, so a refusal that comes too late shows as a changed file.
const std::string Secret = "root:$6$not-a-real-hash:19000:0:99999:7:::\n";
const std::string OldDem = "an older DEM, which must survive";

// A VRT of one band over one source element.
std::string Vrt(const std::string& band, int size = 4) {
  // Both sides have the same length, so a raster that is not square needs its VRT written out by
  // hand. The band's text goes in as it is.
  const std::string side = std::to_string(size);
  return "<VRTDataset rasterXSize=\"" + side + "\" rasterYSize=\"" + side + "\">\n" + band + "</VRTDataset>\n";
}

// With relative set, GDAL resolves the name from the VRT's folder, otherwise it takes the name as
// given. The name enters the XML unescaped, so it must not hold a '&' or '<'.
std::string SimpleSource(const std::string& name, bool relative = true) {
  return "  <VRTRasterBand dataType=\"Int16\" band=\"1\">\n    <SimpleSource><SourceFilename relativeToVRT=\"" +
         std::string(relative ? "1" : "0") + "\">" + name +
         "</SourceFilename><SourceBand>1</SourceBand></SimpleSource>\n  </VRTRasterBand>\n";
}

// The offsets describe one byte a pixel and four pixels a line from the start of the file, which
// fits only the default side of 4: a raster of the file's first 16 bytes.
std::string RawBand(const std::string& name, bool relative = true) {
  return "  <VRTRasterBand dataType=\"Byte\" band=\"1\" subClass=\"VRTRawRasterBand\">\n    <SourceFilename "
         "relativetoVRT=\"" +
         std::string(relative ? "1" : "0") + "\">" + name +
         "</SourceFilename>\n    <ImageOffset>0</ImageOffset><PixelOffset>1</PixelOffset><LineOffset>4</LineOffset>\n"
         "  </VRTRasterBand>\n";
}

// If the function ever ran, it would leave the file code-ran in the working directory, and the
// count of files in the refusal test would give it away. The case also sets
// GDAL_VRT_ENABLE_PYTHON=YES, so the refusal cannot come from GDAL's own setting.
const std::string PythonBand = R"(  <VRTRasterBand dataType="Float32" band="1" subClass="VRTDerivedRasterBand">
    <PixelFunctionType>lift</PixelFunctionType>
    <PixelFunctionLanguage>Python</PixelFunctionLanguage>
    <PixelFunctionCode><![CDATA[
def lift(in_ar, out_ar, xoff, yoff, xsize, ysize, raster_xsize, raster_ysize, buf_radius, gt, **kwargs):
    open('code-ran', 'w').write('a pixel function ran')
    out_ar[:] = 1
]]></PixelFunctionCode>
  </VRTRasterBand>
)";

// This is the whole of the error output, with program name and line end. Tests compare it for
// equality, so a stray message from GDAL beside the refusal fails them too.
std::string Fails(const std::string& message) { return "tervolk-import: " + message + "\n"; }

// The hint belongs only to refusals that the option lifts. Messages about pipes, devices, folders
// and loops go without it, since --trust-source would not help there.
const std::string Hint = " (--trust-source lets such sources in)";

// The members are filled in by position. The last two have defaults so that most cases can leave
// them out, but a case with an environment must still give an empty list of pipes before it.
struct RefusedCase {
  const char* Name;
  std::map<std::string, std::string> Files;  // besides old.dem and secret.txt
  std::string Source;
  std::string Errors;
  std::vector<std::string> Fifos = {};
  std::vector<std::string> Environment = {};
};

// GoogleTest finds this by its name and prints the case's Name in its messages instead of the
// bytes of the struct.
void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.Name; }

class RefusedSourceTest : public testing::TestWithParam<RefusedCase> {};

// Equality of the error text, an empty output and an untouched set of files together show that the
// import stopped at its check. That the secret is still there also shows it was refused by name
// and not for being absent.
TEST_P(RefusedSourceTest, IsRefusedBeforeAPixelIsRead) {
  const RefusedCase& c = GetParam();
  RunSetup setup;
  for (const auto& [name, bytes] : c.Files) setup.Files[name].Bytes = bytes;
  setup.Files["old.dem"].Bytes = OldDem;
  // Mode 0600 lets only the owner read the file. The import runs under the test's own user, so the
  // permissions alone would not stop it.
  setup.Files["secret.txt"] = {Secret, 0600};
  setup.Fifos = c.Fifos;
  setup.Environment = c.Environment;
  setup.Arguments = {c.Source, "old.dem", "--spacing", "30"};
  // A pipe opened for reading waits for a writer: blocking is a failure.
  setup.TimeoutSeconds = 20;
  // The copy lists regular files only. Pipes are kept in Fifos, and the count below relies on the
  // result leaving them out as well.
  const auto before = setup.Files;
  const RunResult run = RunBinary(TERVOLK_IMPORT_BINARY, setup);
  // A failed setup ends the test here, since every later check would then judge a run that never
  // had its files.
  ASSERT_EQ(run.SetupFailure, "");
  EXPECT_FALSE(run.TimedOut) << "the import blocked";
  EXPECT_EQ(run.Signal, 0) << "the import died";
  EXPECT_EQ(run.ExitStatus, 1);
  EXPECT_EQ(run.Errors, c.Errors);
  EXPECT_EQ(run.Output, "");
  // The count catches added files, the loop below missing and changed ones. Only both together
  // prove the folder is as it was.
  EXPECT_EQ(run.Files.size(), before.size()) << "files were added";
  for (const auto& [name, file] : before) {
    const auto left = run.Files.find(name);
    ASSERT_NE(left, run.Files.end()) << name << " is gone";
    EXPECT_EQ(left->second, file.Bytes) << name << " changed";
  }
}

// The expected texts follow the chain of names from the outside in. For outer.vrt the path of the
// inner source is joined to its VRT's folder and left uncollapsed, hence 'inner/../secret.txt'.
// The last argument turns Name into part of the test's name, so names must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Import, RefusedSourceTest,
    testing::Values(
        RefusedCase{"RawBandOnASecret",
                    {{"leak.vrt", Vrt(RawBand("secret.txt"))}},
                    "leak.vrt",
                    Fails("leak.vrt: reads the raw bytes of 'secret.txt' (a VRTRawRasterBand), not a raster" + Hint)},
        RefusedCase{
            "RawBandOnTheEnvironment",
            {{"leak.vrt", Vrt(RawBand("/proc/self/environ", false))}},
            "leak.vrt",
            Fails("leak.vrt: reads the raw bytes of '/proc/self/environ' (a VRTRawRasterBand), not a raster" + Hint)},
        RefusedCase{
            "RawBandInANestedVrt",
            {{"outer.vrt", Vrt(SimpleSource("inner/leak.vrt"))}, {"inner/leak.vrt", Vrt(RawBand("../secret.txt"))}},
            "outer.vrt",
            Fails("outer.vrt: names 'inner/leak.vrt', which reads the raw bytes of 'inner/../secret.txt' (a "
                  "VRTRawRasterBand), not a raster" +
                  Hint)},
        RefusedCase{"RawBandSpelledInOtherCase",
                    {{"leak.vrt",
                      "<VRTDataset rasterXSize=\"4\" rasterYSize=\"4\"><vrtrasterband dataType=\"Byte\" "
                      "band=\"1\" subclass=\"vrtrawrasterband\"><sourcefilename "
                      "relativetovrt=\"1\">secret.txt</sourcefilename></vrtrasterband></VRTDataset>\n"}},
                    "leak.vrt",
                    Fails("leak.vrt: reads the raw bytes of 'secret.txt' (a VRTRawRasterBand), not a raster" + Hint)},
        RefusedCase{
            "MemoryPointer",
            {{"pointer.vrt", Vrt(SimpleSource("MEM:::DATAPOINTER=0x10,PIXELS=4,LINES=4,DATATYPE=Byte", false))}},
            "pointer.vrt",
            Fails("pointer.vrt: names 'MEM:::DATAPOINTER=0x10,PIXELS=4,LINES=4,DATATYPE=Byte': a GDAL "
                  "connection string, not a file" +
                  Hint)},
        RefusedCase{"MemoryPointerNamed",
                    {},
                    "MEM:::DATAPOINTER=0x10,PIXELS=4,LINES=4,DATATYPE=Byte",
                    Fails("MEM:::DATAPOINTER=0x10,PIXELS=4,LINES=4,DATATYPE=Byte: a GDAL connection "
                          "string, not a file" +
                          Hint)},
        RefusedCase{"PythonPixelFunction",
                    {{"code.vrt", Vrt(PythonBand)}},
                    "code.vrt",
                    Fails("code.vrt: runs a Python pixel function" + Hint),
                    {},
                    {"GDAL_VRT_ENABLE_PYTHON=YES"}},
        RefusedCase{"SubfileOfASecret",
                    {{"window.vrt", Vrt(SimpleSource("/vsisubfile/0_16,secret.txt", false))}},
                    "window.vrt",
                    Fails("window.vrt: names '/vsisubfile/0_16,secret.txt': a GDAL virtual file system path, not a "
                          "local file" +
                          Hint)},
        RefusedCase{"PipeInAVrt",
                    {{"pipe.vrt", Vrt(SimpleSource("heights"))}},
                    "pipe.vrt",
                    Fails("pipe.vrt: names 'heights': a named pipe, not a regular file"),
                    {"heights"}},
        RefusedCase{"PipeNamed", {}, "heights", Fails("heights: a named pipe, not a regular file"), {"heights"}},
        RefusedCase{"DeviceInAVrt",
                    {{"zero.vrt", Vrt(SimpleSource("/dev/zero", false))}},
                    "zero.vrt",
                    Fails("zero.vrt: names '/dev/zero': a character device, not a regular file")},
        RefusedCase{"DeviceNamed", {}, "/dev/null", Fails("/dev/null: a character device, not a regular file")},
        RefusedCase{"FolderInAVrt",
                    {{"folder.vrt", Vrt(SimpleSource("."))}},
                    "folder.vrt",
                    Fails("folder.vrt: names '.': Is a directory")},
        // A loop is told once, not once for every level of nesting.
        RefusedCase{"VrtThatNamesItself",
                    {{"self.vrt", Vrt(SimpleSource("self.vrt"))}},
                    "self.vrt",
                    Fails("self.vrt: names 'self.vrt', which closes a loop: a VRT that names itself, directly or "
                          "through others, never ends")},
        RefusedCase{"VrtsThatNameEachOther",
                    {{"a.vrt", Vrt(SimpleSource("b.vrt"))}, {"b.vrt", Vrt(SimpleSource("./a.vrt"))}},
                    "a.vrt",
                    Fails("a.vrt: names 'b.vrt', which names './a.vrt', which closes a loop: a VRT that names "
                          "itself, directly or through others, never ends")},
        RefusedCase{"ArchiveThatIsAPipe",
                    {},
                    "/vsizip/heights/a.tif",
                    Fails("/vsizip/heights/a.tif: the archive 'heights' is a named pipe, not a regular "
                          "file"),
                    {"heights"}},
        RefusedCase{"FileTransfer",
                    {{"ftp.vrt", Vrt(SimpleSource("ftp://127.0.0.1/heights.tif", false))}},
                    "ftp.vrt",
                    Fails("ftp.vrt: names 'ftp://127.0.0.1/heights.tif': a network address; the import reads local "
                          "files only" +
                          Hint)},
        RefusedCase{"NotALocalFormatInAVrt",
                    {{"label.vrt", Vrt(SimpleSource("label.lbl"))},
                     {"label.lbl",
                      "PDS_VERSION_ID = PDS3\nRECORD_TYPE = FIXED_LENGTH\n^IMAGE = (\"secret.txt\", 1)\n"
                      "OBJECT = IMAGE\nLINES = 4\nLINE_SAMPLES = 4\nSAMPLE_BITS = 8\nEND_OBJECT = "
                      "IMAGE\nEND\n"}},
                    "label.vrt",
                    Fails("label.vrt: names 'label.lbl': not a raster of the formats the import reads (--trust-source "
                          "lets every format of GDAL in)")},
        RefusedCase{"NotALocalFormat",
                    {{"label.lbl",
                      "PDS_VERSION_ID = PDS3\nRECORD_TYPE = FIXED_LENGTH\n^IMAGE = (\"secret.txt\", 1)\n"
                      "OBJECT = IMAGE\nLINES = 4\nLINE_SAMPLES = 4\nSAMPLE_BITS = 8\nEND_OBJECT = "
                      "IMAGE\nEND\n"}},
                    "label.lbl",
                    Fails("label.lbl: not a raster of the formats the import reads (--trust-source lets "
                          "every format of GDAL in)")}),
    [](const testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.Name); });

// A server on 127.0.0.1 that answers every connection with a 404 and counts
// them, for as long as it lives.
class CountingServer {
 public:
  // The port is left at 0 in the address, so the system picks a free one and getsockname reads it
  // back. That way parallel runs do not fight over a fixed port.
  CountingServer() {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The socket calls take the address as their generic type.
    // NOLINTBEGIN(cppcoreguidelines-pro-type-reinterpret-cast)
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(listener_, 64) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      // After a failure port_ stays 0 and no thread runs. The test looks for that 0 before it uses
      // the server, and the destructor still closes a socket that was opened.
      return;
    }
    // NOLINTEND(cppcoreguidelines-pro-type-reinterpret-cast)
    port_ = ntohs(address.sin_port);
    // The thread starts last, when the listener is ready and port_ is set, because Serve uses the
    // listener at once.
    thread_ = std::thread([this] { Serve(); });
  }
  // The order matters: the flag ends the loop, the join waits for it, and only then is the socket
  // closed. Closed earlier, its number could be given to another file while Serve still polls it.
  ~CountingServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) close(listener_);
  }
  // The thread holds a pointer to this object and the destructor closes the socket, so a copy
  // would share both.
  CountingServer(const CountingServer&) = delete;
  CountingServer& operator=(const CountingServer&) = delete;

  int Port() const { return port_; }
  int Connections() const { return connections_; }

 private:
  void Serve() {
    while (!stop_) {
      pollfd waiting{listener_, POLLIN, 0};
      // The wait is cut to 50 ms so that the loop looks at stop_ again even when nobody connects;
      // the destructor waits about that long at most. A timeout and an error both lead back to the
      // loop's condition.
      if (poll(&waiting, 1, 50) <= 0) continue;
      const int client = accept(listener_, nullptr, nullptr);
      if (client < 0) continue;
      // The count goes up before the answer is sent, so a client that has its answer is already
      // counted.
      ++connections_;
      // The request is not read: any connection counts, whatever it asks for. The length sent
      // leaves out the string's closing zero byte.
      const char answer[] = "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n";
      (void)!write(client, answer, sizeof answer - 1);
      close(client);
    }
  }

  int listener_ = -1;
  int port_ = 0;
  // The server's thread writes the count and the test's thread reads it, and stop_ goes the other
  // way, so both are atomic.
  std::atomic<int> connections_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST(NetworkSource, IsRefusedWithoutARequest) {
  CountingServer server;
  ASSERT_NE(server.Port(), 0) << "no server on 127.0.0.1";
  // The port differs from run to run, so the sources are put together here and cannot stand in the
  // fixed table of RefusedSourceTest.
  const std::string host = "127.0.0.1:" + std::to_string(server.Port());
  const struct {
    const char* Name;
    std::string Source;  // named on the command line, or inside net.vrt when Inside
    bool Inside;
  } cases[] = {
      {"curl handler", "/vsicurl/http://" + host + "/heights.tif", false},
      {"curl handler in a VRT", "/vsicurl/http://" + host + "/heights.tif", true},
      {"plain address in a VRT", "http://" + host + "/heights.tif", true},
      {"streaming handler in a VRT", "/vsicurl_streaming/http://" + host + "/heights.tif", true},
      {"archive on the network in a VRT", "/vsizip//vsicurl/http://" + host + "/heights.zip/heights.tif", true},
      {"web map in a VRT", "WMS:http://" + host + "/wms?", true},
  };
  for (const auto& c : cases) {
    RunSetup setup;
    // An address inside a VRT is marked as not relative, so it is not joined to the VRT's folder.
    // A source named on the command line needs no file at all.
    if (c.Inside) setup.Files["net.vrt"].Bytes = Vrt(SimpleSource(c.Source, false));
    setup.Arguments = {c.Inside ? "net.vrt" : c.Source, "out.dem", "--spacing", "30"};
    setup.TimeoutSeconds = 30;
    const RunResult run = RunBinary(TERVOLK_IMPORT_BINARY, setup);
    EXPECT_EQ(run.ExitStatus, 1) << c.Name << ": " << run.Errors;
    // The handlers are refused in different words, so only two things are asked of the message:
    // that it names the source in full and that it ends up giving the hint.
    EXPECT_NE(run.Errors.find(c.Source), std::string::npos)
        << c.Name << ": the message names no source: " << run.Errors;
    EXPECT_NE(run.Errors.find(Hint), std::string::npos) << c.Name << ": " << run.Errors;
    EXPECT_EQ(run.Files.count("out.dem"), 0u) << c.Name;
  }
  // The last connection would have been made before the import ended.
  EXPECT_EQ(server.Connections(), 0) << "the import made requests to " << host;
}

// Sources that stay: a VRT over a local raster, a GeoTIFF in a local zip or
// gzip file. The archive gives the GeoTIFF's own DEM, byte for byte.
class LocalSourceTest : public testing::Test {
 protected:
  // This registers GDAL's drivers in the test's own process. The import runs as a separate program
  // and does not see it.
  static void SetUpTestSuite() { GDALAllRegister(); }
  // A fatal failure in SetUp keeps the test's body from running, so no test goes on without its
  // rasters.
  void SetUp() override { ASSERT_EQ(MakeRealRasters().Failure, ""); }
};

// The bytes GDAL writes to a file of an archive handler.
std::string Archived(const std::string& handler, const std::string& member, const std::string& bytes) {
  const std::string directory = MakeFreshDirectory("archive");
  // For a zip file the member is "heights.zip/jacksboro.tif", the archive and the name inside it;
  // for gzip it is the archive alone.
  const std::string path = handler + directory + "/" + member;
  VSILFILE* file = VSIFOpenL(path.c_str(), "wb");
  // An empty string stands for failure. The caller asserts that the bytes are not empty before it
  // runs the import on them.
  if (file == nullptr) return {};
  VSIFWriteL(bytes.data(), 1, bytes.size(), file);
  // Closing comes before reading back: a zip file's directory and a gzip file's trailer are
  // written only when the file is closed.
  VSIFCloseL(file);
  // The archive's own name is all before the first slash. "jacksboro.gz" has none, so find gives
  // npos and substr keeps the whole name.
  const std::string archive = directory + "/" + member.substr(0, member.find('/'));
  std::string written;
  // This time the path has no handler, so GDAL reads the packed bytes of the archive and not the
  // raster inside it.
  if (VSILFILE* in = VSIFOpenL(archive.c_str(), "rb")) {
    char buffer[65536];
    size_t got = 0;
    while ((got = VSIFReadL(buffer, 1, sizeof buffer, in)) > 0) written.append(buffer, got);
    VSIFCloseL(in);
  }
  RemoveFreshDirectory(directory);
  return written;
}

// The plain import is the yardstick. It runs without --spacing, so an archive only gives the same
// DEM if the raster's georeference comes through as well as its pixels.
TEST_F(LocalSourceTest, ArchivesAndVrtsOfLocalFilesImport) {
  RunSetup plain;
  plain.Files = RasterFiles("jacksboro.tif");
  plain.Arguments = {"jacksboro.tif", "out.dem"};
  const RunResult reference = RunBinary(TERVOLK_IMPORT_BINARY, plain);
  ASSERT_EQ(reference.ExitStatus, 0) << reference.Errors;
  const std::string tif = RasterBytes("jacksboro.tif");

  const struct {
    const char* Name;
    std::string Source;
    std::string File, Bytes;
  } cases[] = {
      {"zip", "/vsizip/heights.zip/jacksboro.tif", "heights.zip",
       Archived("/vsizip/", "heights.zip/jacksboro.tif", tif)},
      {"zip in braces", "/vsizip/{heights.zip}/jacksboro.tif", "heights.zip",
       Archived("/vsizip/", "heights.zip/jacksboro.tif", tif)},
      {"gzip", "/vsigzip/jacksboro.gz", "jacksboro.gz", Archived("/vsigzip/", "jacksboro.gz", tif)},
  };
  for (const auto& c : cases) {
    ASSERT_FALSE(c.Bytes.empty()) << c.Name << ": GDAL wrote no archive";
    RunSetup setup;
    // Only the archive is put in the folder. The import cannot fall back on a loose jacksboro.tif.
    setup.Files[c.File].Bytes = c.Bytes;
    setup.Arguments = {c.Source, "out.dem"};
    const RunResult run = RunBinary(TERVOLK_IMPORT_BINARY, setup);
    ASSERT_EQ(run.ExitStatus, 0) << c.Name << ": " << run.Errors;
    // Comparing inside EXPECT_TRUE keeps two binary files out of the failure message, which
    // EXPECT_EQ would print.
    EXPECT_TRUE(run.Files.at("out.dem") == reference.Files.at("out.dem")) << c.Name << ": another DEM";
  }

  // A VRT of the GeoTIFF in another folder: the same heights.
  RunSetup vrt;
  for (const auto& [name, file] : RasterFiles("jacksboro.tif")) vrt.Files["rasters/" + name] = file;
  // The size is written out because the raster is 403 x 344 and Vrt makes squares only. The VRT
  // carries no geotransform, so both runs are given --spacing 90 to be comparable.
  vrt.Files["mosaic.vrt"].Bytes = "<VRTDataset rasterXSize=\"403\" rasterYSize=\"344\">\n" +
                                  SimpleSource("rasters/jacksboro.tif").substr(0) + "</VRTDataset>\n";
  vrt.Arguments = {"mosaic.vrt", "out.dem", "--spacing", "90"};
  RunSetup direct = plain;
  direct.Arguments = {"jacksboro.tif", "out.dem", "--spacing", "90"};
  const RunResult throughVrt = RunBinary(TERVOLK_IMPORT_BINARY, vrt);
  const RunResult straight = RunBinary(TERVOLK_IMPORT_BINARY, direct);
  ASSERT_EQ(throughVrt.ExitStatus, 0) << throughVrt.Errors;
  ASSERT_EQ(straight.ExitStatus, 0) << straight.Errors;
  // Only the heights are compared here, not the whole files as for the archives.
  EXPECT_EQ(ReadDemBytes(throughVrt.Files.at("out.dem")).Heights, ReadDemBytes(straight.Files.at("out.dem")).Heights);
}

// GDAL opens files beside a source by their names (NAME.aux.xml, NAME.ovr,
// STEM.prj, ...): a pipe there would block it as the source itself would.
TEST_F(LocalSourceTest, APipeBesideASourceIsRefused) {
  const struct {
    const char* Name;
    std::string Source, Pipe;
    std::vector<std::string> Options;
    std::string Errors;
  } cases[] = {
      {"beside the source",
       "jacksboro.tif",
       "jacksboro.tif.aux.xml",
       {},
       Fails("jacksboro.tif: 'jacksboro.tif.aux.xml' beside it is a named pipe, not a regular file")},
      {"beside the source, trusted",
       "jacksboro.tif",
       "jacksboro.tif.ovr",
       {"--trust-source"},
       Fails("jacksboro.tif: 'jacksboro.tif.ovr' beside it is a named pipe, not a regular file")},
      {"beside a source a VRT names",
       "mosaic.vrt",
       "rasters/jacksboro_rpc.txt",
       {},
       Fails("mosaic.vrt: names 'rasters/jacksboro.tif': 'rasters/jacksboro_rpc.txt' beside it is a named pipe, not "
             "a regular file")},
  };
  for (const auto& c : cases) {
    RunSetup setup;
    // The raster lies both at the top and under rasters/, so one setup serves the cases that name
    // it directly and the one that reaches it through the VRT.
    for (const auto& [name, file] : RasterFiles("jacksboro.tif")) {
      setup.Files[name] = file;
      setup.Files["rasters/" + name] = file;
    }
    setup.Files["mosaic.vrt"].Bytes = Vrt(SimpleSource("rasters/jacksboro.tif"), 403);
    setup.Fifos = {c.Pipe};
    setup.Arguments = {c.Source, "out.dem", "--spacing", "90"};
    setup.Arguments.insert(setup.Arguments.end(), c.Options.begin(), c.Options.end());
    // Opening a pipe that nobody writes to would wait forever. The limit turns that into a failed
    // check.
    setup.TimeoutSeconds = 20;
    const RunResult run = RunBinary(TERVOLK_IMPORT_BINARY, setup);
    EXPECT_FALSE(run.TimedOut) << c.Name << ": the import blocked";
    EXPECT_EQ(run.ExitStatus, 1) << c.Name;
    EXPECT_EQ(run.Errors, c.Errors) << c.Name;
    EXPECT_EQ(run.Files.count("out.dem"), 0u) << c.Name;
  }
}

// GDAL opens a source's overview file (NAME.ovr) with any driver it has: a
// PDS label there, pointing at another file's bytes, made those bytes the
// heights. Only the local drivers are loaded, so the label is not read.
TEST_F(LocalSourceTest, AnOverviewBesideTheSourceIsReadByTheLocalDriversOnly) {
  RunSetup setup;
  setup.Files = RasterFiles("jacksboro.tif");
  setup.Arguments = {"jacksboro.tif", "out.dem"};
  const RunResult plain = RunBinary(TERVOLK_IMPORT_BINARY, setup);
  ASSERT_EQ(plain.ExitStatus, 0) << plain.Errors;
  // 300 x 300 bytes of 7: the overview GDAL would pick to shrink to 258.
  setup.Files["secret.bin"] = {std::string(90000, '\7'), 0600};
  setup.Files["jacksboro.tif.ovr"].Bytes =
      "PDS_VERSION_ID = PDS3\nRECORD_TYPE = FIXED_LENGTH\nRECORD_BYTES = 300\n^IMAGE = (\"secret.bin\", 1)\n"
      "OBJECT = IMAGE\nLINES = 300\nLINE_SAMPLES = 300\nSAMPLE_BITS = 8\nSAMPLE_TYPE = UNSIGNED_INTEGER\nBANDS = "
      "1\nEND_OBJECT = IMAGE\nEND\n";
  const RunResult labelled = RunBinary(TERVOLK_IMPORT_BINARY, setup);
  ASSERT_EQ(labelled.ExitStatus, 0) << labelled.Errors;
  EXPECT_TRUE(labelled.Files.at("out.dem") == plain.Files.at("out.dem")) << "the heights came from another file";
}

TEST(TrustedSource, LetsARawBandIn) {
  // 4 x 4 bytes of heights 10 to 25, read through a raw band.
  std::string raw;
  // The four lines of the raster are 10 to 13, 14 to 17, 18 to 21 and 22 to 25. All sixteen values
  // differ, so a flipped or shifted raster would show at the corners.
  for (int i = 0; i < 16; ++i) raw.push_back(static_cast<char>(10 + i));
  RunSetup setup;
  setup.Files["heights.raw"].Bytes = raw;
  setup.Files["raw.vrt"].Bytes = Vrt(RawBand("heights.raw"));
  setup.Arguments = {"raw.vrt", "out.dem", "--spacing", "30"};
  // The same setup runs twice and only --trust-source is added in between, so the option alone
  // accounts for the change.
  const RunResult refused = RunBinary(TERVOLK_IMPORT_BINARY, setup);
  EXPECT_EQ(refused.ExitStatus, 1);
  EXPECT_EQ(refused.Errors,
            Fails("raw.vrt: reads the raw bytes of 'heights.raw' (a VRTRawRasterBand), not a raster" + Hint));
  setup.Arguments.push_back("--trust-source");
  const RunResult trusted = RunBinary(TERVOLK_IMPORT_BINARY, setup);
  ASSERT_EQ(trusted.ExitStatus, 0) << trusted.Errors;
  const ReadDem dem = ReadDemBytes(trusted.Files.at("out.dem"));
  ASSERT_EQ(dem.Failure, "");
  // Row 0 is the south: the raw file's last line, 22 to 25 m; the north-east
  // corner is its first line's last byte, 13 m.
  const double unit = std::stod(dem.Comment.substr(dem.Comment.find("1 unit = ") + 9));
  // Heights are stored in units, and the DEM's comment tells how many metres one is; the 9 skips
  // the characters of "1 unit = " to reach the number. The first height is the south-west corner,
  // 22 m, and the last the north-east one, 13 m.
  EXPECT_NEAR(dem.Heights.front().front() * unit, 22.0, 0.05) << dem.Comment;
  EXPECT_NEAR(dem.Heights.back().back() * unit, 13.0, 0.05) << dem.Comment;
  // A named pipe stays refused, trusted or not.
  RunSetup pipe;
  // No --spacing is given here: the pipe has to be refused before the import asks for anything
  // else. The expected text is the one of the PipeNamed case, again without the hint.
  pipe.Fifos = {"heights"};
  pipe.Arguments = {"heights", "out.dem", "--trust-source"};
  pipe.TimeoutSeconds = 20;
  const RunResult piped = RunBinary(TERVOLK_IMPORT_BINARY, pipe);
  EXPECT_FALSE(piped.TimedOut);
  EXPECT_EQ(piped.Errors, Fails("heights: a named pipe, not a regular file"));
}

}  // namespace
