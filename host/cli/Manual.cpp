// Contracts in Manual.h.
#include "Manual.h"

#include "CommandLine.h"
#include "DefaultComponent.h"

#include <string_view>

namespace zolvane_cli {

namespace {

// aText as roff text: backslashes and hyphens escaped (a hyphen in an option must stay the
// ASCII one), and a line that would begin with a control character made plain. Blank lines
// become paragraph breaks.
std::string Roff(std::string_view aText) {
  std::string out;
  bool lineStart = true;
  for (std::size_t i = 0; i < aText.size(); ++i) {
    const char c = aText[i];
    // The "\&" has no width but takes the first column, so the dot or apostrophe after it is
    // printed instead of starting a request. The switch below still adds the character itself.
    if (lineStart && (c == '.' || c == '\'')) {
      out += "\\&";
    }
    // Cleared before the switch, because the newline case sets it again for the next character.
    lineStart = false;
    switch (c) {
      case '\\':
        out += "\\e";
        break;
      case '-':
        out += "\\-";
        break;
      case '\n':
        // Text "a", two newlines and "b" comes out as three lines: a, .PP and b. The second
        // newline is skipped because the one added below already ends the request's line.
        if (i + 1 < aText.size() && aText[i + 1] == '\n') {
          out += "\n.PP";
          ++i;
        }
        out += '\n';
        lineStart = true;
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Takes plain text and escapes it here. Text already in roff would be escaped twice: "\-" would
// become "\e\-" and print its backslash.
std::string Bold(std::string_view aText) { return "\\fB" + Roff(aText) + "\\fR"; }
std::string Italic(std::string_view aText) { return "\\fI" + Roff(aText) + "\\fR"; }

// One option as a tagged paragraph: its names and value as --help shows them, then its help.
std::string OptionEntry(const CLI::Option& aOption) {
  std::string tag;
  if (aOption.get_positional()) {
    // The dots mark a positional that takes more than one value. They follow the name on its line,
    // so they cannot be read as a request.
    tag = Italic(aOption.get_name()) + (aOption.get_items_expected_max() > 1 ? " ..." : "");
  } else {
    // The second argument asks CLI11 for all the option's names, not just one.
    tag = Bold(aOption.get_name(false, true));
    if (!aOption.get_type_name().empty()) {
      tag += " " + Italic(aOption.get_type_name());
    }
  }
  // .TP takes the next line as the tag and what follows as the indented text, so the tag must stay
  // on one line.
  return ".TP\n" + tag + "\n" + Roff(aOption.get_description()) + "\n";
}

// The options of aApp, positionals first, as --help lists them.
std::string OptionEntries(const CLI::App& aApp) {
  std::string out;
  // Two passes over the same list, so each kind keeps CLI11's order. An empty group is how CLI11
  // marks a hidden option; such an option is left out of both passes.
  for (const bool positional : {true, false}) {
    for (const CLI::Option* option : aApp.get_options()) {
      if (option->get_positional() == positional && !option->get_group().empty()) {
        out += OptionEntry(*option);
      }
    }
  }
  return out;
}

std::string StatusEntries(const std::vector<StatusRow>& aRows) {
  std::string out;
  for (const StatusRow& row : aRows) {
    // The full stop is added here, so a row's meaning is written without one.
    out += ".TP\n" + Bold(std::to_string(row.mStatus)) + "\n" + Roff(row.mMeaning) + ".\n";
  }
  return out;
}

// In roff already: a hyphen of an option is "\\-".
struct Example {
  // Set between font escapes as it stands, not through Bold, which would escape its backslashes
  // again.
  const char* mCommand;
  // Starts an output line unescaped, so it must not begin with a dot or an apostrophe.
  const char* mWhat;
};

// clang-format off
const Example kExamples[] = {
  {"zolvane keygen ~/.k",
   "Write a new key, owner-only, into ~/.k."},
  {"zolvane fingerprint hello world",
   "Print one fingerprint per argument; with none, one per line of standard input."},
  {"zolvane encrypt \\-\\-key\\-file ~/.k < texts.txt > sealed.txt",
   "Seal every line of texts.txt under the key in ~/.k, one sealed text per line, in order."},
  {"zolvane decrypt \\-\\-whole \\-\\-key\\-file ~/.k \\-\\-input report.sealed > report.pdf",
   "Open a file sealed with encrypt \\-\\-whole, byte for byte."},
  {"zolvane rekey \\-\\-from\\-file old.key \\-\\-to\\-file new.key < sealed.txt > resealed.txt",
   "Re-seal stored texts under a new key; a text that does not open is written through."},
  {"zolvane encrypt \\-\\-key\\-file ~/.k \\-\\- \"$text\"",
   "Seal one text given by a script: after \\-\\- it is a text whatever it begins with."},
};
// clang-format on

}  // namespace

// Appends the sections in page order from two kinds of text: literals already in roff, added as
// they are, and plain prose, passed through Roff. Swapping the two would print markup as text or
// let prose be read as requests. Each section ends in a newline, because the ".SH" after it is a
// request only at the start of a line.
std::string ManualPage(const CLI::App& aApp) {
  std::string page;
  // The date argument is left empty, so the page does not change with the day it is made. The
  // version goes between quotes unescaped and must hold no quote or backslash.
  page += ".TH ZOLVANE 1 \"\" \"zolvane " + std::string(kZolvaneVersion) +
          "\" \"User Commands\"\n"
          // Words are not broken, so that a page reads (and greps) as --help does.
          ".nh\n.ad l\n";
  // Kept as one output line in the form "name \- description", which whatis and apropos look up.
  page +=
      ".SH NAME\nzolvane \\- fingerprint, seal, open and re\\-seal texts with the "
      "ZolvaneTools component\n";
  // The .br keeps the two forms on separate lines; filling would otherwise run them together.
  page +=
      ".SH SYNOPSIS\n.B zolvane\n[\\fB\\-\\-component\\fR \\fIPATH\\fR] \\fICOMMAND\\fR "
      "[\\fIOPTIONS\\fR] [\\fB\\-\\-\\fR] [\\fITEXT\\fR ...]\n.br\n"
      ".B zolvane\n\\fB\\-\\-version\\fR | \\fB\\-\\-manual\\fR | \\fB\\-\\-help\\fR\n";
  page += ".SH DESCRIPTION\n" + Roff(aApp.get_description()) + "\n.PP\n" +
          Roff(
              "It loads the component exactly as a host does (the host runtime: NSGetModule, "
              "registration, creation by contract ID) and calls it only through "
              "IZolvaneTools. Every command reads its texts from the arguments or, with "
              "none or a lone \"-\", one per line from standard input (or --input FILE), and "
              "writes one result line per text, in input order, whatever the number of "
              "jobs; a text that fails is named on standard error with its line or argument "
              "number and why, and gives an empty line.") +
          "\n.PP\n" + Roff(kDashTexts) + "\n";
  // The program's own options only; a command's options come under its heading below.
  page += ".SH OPTIONS\n" + OptionEntries(aApp);
  page += ".SH COMMANDS\n";
  // The table sets the order of the commands. A row for which the parser has no command is passed
  // over, as there would be no description or options to print.
  for (const CommandInfo& info : CommandTable()) {
    const CLI::App* command = FindCommand(aApp, info.mName);
    if (!command) {
      continue;
    }
    page += ".SS " + std::string(info.mName) + "\n" + Roff(command->get_description()) + "\n" +
            OptionEntries(*command);
  }
  // Written by hand, unlike the option entries: a change in how keys are read or judged has to be
  // repeated here. The empty line inside the text becomes a paragraph break in Roff.
  page += ".SH KEYS\n" +
          Roff(
              "A key is given as --key KEY, --key-file FILE (the file's bytes, less one final "
              "LF or CRLF) or --key-env NAME (an environment variable's value: unset is a "
              "usage error, empty the empty key); rekey takes the old key as --from, "
              "--from-file or --from-env and the new one as --to, --to-file or --to-env, and "
              "needs both. A key is plain, or \"crypt:\" followed by a key sealed under the "
              "empty key. A key on the command line is visible to other users of the machine "
              "(the process list): prefer a file or the environment.\n\n"
              "The cipher is keyed with the key followed by the build's key suffix, but only "
              "with the bytes before the first NUL and at most 56 of them. Where texts are "
              "sealed (encrypt, rekey's new key) a key holding a NUL is a usage error naming "
              "the byte, unless --allow-nul-key is given, which seals under it with a "
              "warning; where texts are opened (decrypt, rekey's old key) such a key is taken "
              "with a warning, which --allow-nul-key silences. A key of 56 bytes or more is "
              "taken with a warning that the cipher uses its first 56 bytes and not the key "
              "suffix. A \"crypt:\" key is judged by the key it opens to. A key file that its "
              "group or others can read is taken with a warning naming its mode. Warnings go "
              "to standard error and change no output byte and no exit status.") +
          "\n";
  // The file and folder names come from the constants, so this text follows them when they change.
  page += ".SH THE COMPONENT\n" +
          Roff(std::string("By default zolvane loads ") + kComponentFileName + " from " +
               kComponentFolder +
               " relative to its own file (never the working directory): the component it was "
               "installed with. --component PATH, before or after the command, loads another "
               "build (a file, or a folder holding " +
               kComponentFileName +
               ").\n\n"
               "Texts sealed by one build open only in builds made from the same key suffix. "
               "zolvane --version prints the key suffix id of the library it loads: the first "
               "16 hex digits of its seal of the empty text under the empty key, which depend "
               "on the key suffix alone. Two installs whose ids agree open each other's texts. "
               "With no library to load it prints \"key suffix id: unavailable\" and the "
               "reason, and exits with status 3.") +
          "\n";
  // The .PP ends the tagged list, so "keygen:" stands at the margin and not inside the last batch
  // status.
  page += ".SH EXIT STATUS\n" + StatusEntries(BatchStatuses()) + ".PP\nkeygen:\n" +
          StatusEntries(KeygenStatuses());
  // Fixed text: an option that reads another variable needs a change here too.
  page += ".SH ENVIRONMENT\n" +
          Roff(
              "Only the variables named by --key-env, --from-env and --to-env are read, as "
              "keys.") +
          "\n";
  // These entries belong to no option, so their .TP paragraphs are built by hand in the shape
  // OptionEntry gives.
  page += ".SH FILES\n.TP\n" + Italic(std::string(kComponentFolder) + kComponentFileName) + "\n" +
          Roff(
              "The component, relative to the program's folder; IZolvaneTools.xpt, its type "
              "library, lies beside it.") +
          "\n.TP\n" + Italic("FILE") + "\n" +
          Roff(
              "A key file of zolvane keygen: 16 characters of A-Za-z0-9_- and an LF, mode "
              "0600.") +
          "\n";
  page += ".SH EXAMPLES\n";
  for (const Example& example : kExamples) {
    page += ".TP\n\\fB" + std::string(example.mCommand) + "\\fR\n" + example.mWhat + "\n";
  }
  // .BR alternates bold and roman without a space, giving a bold name directly followed by a roman
  // "(1)".
  page += ".SH SEE ALSO\n.BR zolvane\\-js (1),\n.BR zolvane\\-xpt (1)\n";
  return page;
}

}  // namespace zolvane_cli
