// The command-line grammar shared by etrail and etrail-map.
//
// Long options are "--name", "--name=VALUE" and, where they take a value,
// "--name VALUE"; their names match exactly, letter case included.
// Letter options are a prefix character and one letter: "-o VALUE" and
// "-oVALUE" where they take a value. "--" ends the options: every word
// after it is a plain word (where the grammar says so). A word of one prefix character that spells a
// long option ("-check", "/config=x") is refused rather than read as
// letters, so that a mistyped long option never starts a run.
#ifndef ETRAIL_LIB_OPTIONS_H
#define ETRAIL_LIB_OPTIONS_H

#include <string>
#include <vector>

// What an option takes after it.
enum class OptionValue {
  kNone,      // nothing
  kRequired,  // the attached text, else the next word
  kDigits,    // the attached text, else the next word when it is all digits, else none
};

struct OptionForm {
  int id;                // the caller's own number; rows of one id are one option
  const char *name;      // the long name without "--"; null for a letter only
  char letter;           // the letter; 0 for a long name only
  OptionValue value;
};

struct OptionItem {
  enum Kind {
    kOption,        // form, value (empty when none was given)
    kWord,          // a word that is no option: text
    kUnknown,       // text is an option that none of the forms is
    kSpelledLong,   // text has one prefix character but spells the long option value
    kMissingValue,  // text is an option whose value is missing
  };
  Kind kind;
  const OptionForm *form = nullptr;
  std::string text;   // the word as given
  std::string value;  // the option's value; for kSpelledLong the long form
};

// Settings of one program's grammar.
struct OptionGrammar {
  std::vector<OptionForm> forms;
  // Characters that begin a letter option: "-" or, for DOS-style
  // switches, "-/". A lone "-" is always a plain word.
  const char *prefixes = "-";
  // DOS-style switches: letters in either case, and text after the letter
  // of an option that takes no value is ignored ("/Nodraw" is /N).
  bool dosLetters = false;
  // Whether "--" ends the options; else it is passed over, and options
  // after it are read as before it.
  bool dashDashEndsOptions = true;
};

// Reads argv[1..argc-1] into items, in order.
std::vector<OptionItem> readOptions(int argc, char **argv, const OptionGrammar &grammar);

// The message of an item that is not kOption or kWord: "Unknown option X",
// with the long form named for a word that spells one.
std::string optionError(const OptionItem &item);

#endif
