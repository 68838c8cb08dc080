/*
 * Sorts command-line words into items by a table of option forms. Reader walks the words once,
 * sending each to the long or the letter reader, and both use takeNext when a value may be in the
 * following word. Errors become items too, in their place in the order, so the caller decides what
 * to do with them.
 */
#include "lib/options.h"

#include <cstring>

#include "platform/ascii.h"

namespace {

// An empty word has no digits and gives false.
bool allDigits(const char *text) { return *text && std::strspn(text, "0123456789") == std::strlen(text); }

const OptionForm *longForm(const OptionGrammar &g, const std::string &name, bool anyCase) {
  for (const OptionForm &f : g.forms)
    if (f.name && (anyCase ? ascii::equal(name.c_str(), f.name) : name == f.name)) return &f;
  return nullptr;
}

const OptionForm *letterForm(const OptionGrammar &g, char letter) {
  for (const OptionForm &f : g.forms)
    if (f.letter && (g.dosLetters ? ascii::lower(f.letter) == ascii::lower(letter) : f.letter == letter)) return &f;
  return nullptr;
}

// The items point at forms inside the grammar, so the grammar must outlive them.
class Reader {
 public:
  Reader(int argc, char **argv, const OptionGrammar &g) : argc_(argc), argv_(argv), g_(g) {}

  std::vector<OptionItem> read() {
    bool onlyWords = false;
    // takeNext also moves i_, past a word it has used as a value.
    for (i_ = 1; i_ < argc_; i_++) {
      const char *arg = argv_[i_];
      if (onlyWords || !isOption(arg)) {
        add(OptionItem::kWord, nullptr, arg);
      } else if (std::strcmp(arg, "--") == 0) {
        onlyWords = g_.dashDashEndsOptions;
      } else if (arg[0] == '-' && arg[1] == '-') {
        readLong(arg);
      } else {
        readLetter(arg);
      }
    }
    return items_;
  }

 private:
  // The test of arg[0] matters: strchr would find the terminator of prefixes for an empty word.
  bool isOption(const char *arg) const { return arg[0] && arg[1] && std::strchr(g_.prefixes, arg[0]); }

  void add(OptionItem::Kind kind, const OptionForm *form, const char *text, std::string value = std::string()) {
    OptionItem item;
    item.kind = kind;
    item.form = form;
    item.text = text;
    item.value = std::move(value);
    items_.push_back(std::move(item));
  }

  // The next word as the value of the option text, when it may be one.
  void takeNext(const OptionForm *form, const char *text) {
    bool next = i_ + 1 < argc_;
    // With kDigits, "-x 12" takes 12, while in "-x file" the option stays without a value and file
    // becomes an item of its own.
    if (form->value == OptionValue::kDigits && !(next && allDigits(argv_[i_ + 1]))) {
      add(OptionItem::kOption, form, text);
    } else if (next) {
      // A required value is taken whatever it looks like, even when it begins with a prefix
      // character.
      add(OptionItem::kOption, form, text, argv_[++i_]);
    } else {
      add(OptionItem::kMissingValue, form, text);
    }
  }

  void readLong(const char *arg) {
    std::string name(arg + 2);
    std::size_t equals = name.find('=');
    bool attached = equals != std::string::npos;
    const OptionForm *form = longForm(g_, attached ? name.substr(0, equals) : name, false);
    // A value attached to an option that takes none makes the whole word unknown.
    if (!form || (attached && form->value == OptionValue::kNone)) {
      add(OptionItem::kUnknown, nullptr, arg);
    } else if (attached) {
      // An empty value after the equals sign counts as missing, and the next word is not taken
      // instead; the item's text leaves out the sign.
      std::string value = name.substr(equals + 1);
      if (value.empty())
        add(OptionItem::kMissingValue, form, ("--" + name.substr(0, equals)).c_str());
      else
        add(OptionItem::kOption, form, arg, value);
    } else if (form->value == OptionValue::kNone) {
      add(OptionItem::kOption, form, arg);
    } else {
      takeNext(form, arg);
    }
  }

  void readLetter(const char *arg) {
    std::string word(arg + 1);
    // This must come before the letter lookup: if c were a letter with a value, "-config" would
    // otherwise be read as c with the value "onfig".
    if (const OptionForm *spelled = longForm(g_, word.substr(0, word.find('=')), true)) {
      add(OptionItem::kSpelledLong, spelled, arg, std::string("--") + spelled->name);
      return;
    }
    const OptionForm *form = letterForm(g_, arg[1]);
    // Letters do not combine: "-ab" is unknown when a takes no value, unless dosLetters is set.
    if (!form || (!g_.dosLetters && form->value == OptionValue::kNone && arg[2])) {
      add(OptionItem::kUnknown, nullptr, arg);
    } else if (form->value == OptionValue::kNone) {
      add(OptionItem::kOption, form, arg);
    } else if (arg[2]) {
      add(OptionItem::kOption, form, arg, arg + 2);
    } else {
      takeNext(form, arg);
    }
  }

  int argc_;
  char **argv_;
  const OptionGrammar &g_;
  int i_ = 1;
  std::vector<OptionItem> items_;
};

}  // namespace

std::vector<OptionItem> readOptions(int argc, char **argv, const OptionGrammar &grammar) {
  return Reader(argc, argv, grammar).read();
}

std::string optionError(const OptionItem &item) {
  std::string message = "Unknown option " + item.text;
  if (item.kind == OptionItem::kSpelledLong) message += "; the long option is " + item.value;
  return message;
}
