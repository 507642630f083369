/*
 * Turns the process arguments into the input and output names, or into an error code for the run
 * to report. ParseCommandLine gathers the words into a list and ParseWords judges that list alone,
 * so the rules can be applied without a process behind them. Names are upper-cased with their
 * options, and missing extensions are filled in last, because the output name may be derived from
 * the finished input name.
 */
#include "app/command_line.h"

#include "app/text.h"
#include "platform/process.h"

std::string InputName;
std::string OutputName;

std::string UpperCase(std::string_view text) {
  std::string upper(text);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - ('a' - 'A'));
  return upper;
}

ErrorCode ParseWords(const std::vector<std::string>& words, std::string& input, std::string& output) {
  input.clear();
  output.clear();
  if (words.empty()) return NoOptionError;
  for (const std::string& word : words) {
    std::string s = UpperCase(word);
    if (s.size() < 2 || s[0] != '-') return CommandLineError;
    // The name must be joined to its option: after "-i hill" the word "hill" has no dash and is a
    // CommandLineError. A repeated option adds to the name, so "-iab -icd" gives ABCD.
    if (s[1] == 'I')
      AppendText(input, std::string_view(s).substr(2));
    else if (s[1] == 'O')
      AppendText(output, std::string_view(s).substr(2));
    else
      return CommandLineError;
  }
  if (input.empty()) return NoInputNameError;
  if (input.find('.') == std::string::npos) AppendText(input, ".DEM");
  if (output.empty()) {
    // Up to and including the first "." of the whole name, directories
    // included; nothing when a full name left no room for ".DEM".
    size_t dot = input.find('.');
    // "-ihill" has become HILL.DEM by now, so "HILL." is kept and the output is HILL.3DS.
    if (dot != std::string::npos) output = input.substr(0, dot + 1);
    AppendText(output, "3DS");
  }
  if (output.find('.') == std::string::npos) AppendText(output, ".3DS");
  return 0;
}

StageOutcome ParseCommandLine() {
  std::vector<std::string> words;
  for (size_t number = 1; number <= ArgumentCount(); ++number) words.emplace_back(ArgumentWord(number));
  if (ErrorCode code = ParseWords(words, InputName, OutputName); code != 0) return InputError(code);
  return StageOk;
}
