#pragma once
// The command-line parser of tools built on the framework: required
// positional arguments and named options, each with a value type, checked
// against a command line, converted and validated, with a word-wrapped usage
// text. The plug-in itself never runs it.
//
// Options are given as "--name=value" (a bool also as "--name"), or by their
// one-character single-dash name as "-x", "-xvalue" or "-x value". The help
// option ("--help", "-h") is defined by the constructor.
//
// A help request, and an empty command line where arguments are required,
// print the usage text and end check with an error whose message line is
// empty: the caller stops without printing it.
//
// No lock: [main thread].

#include <cstdint>

#include "Core/CArray.h"
#include "Core/CCheckedObject.h"
#include "Core/CError.h"
#include "Core/CString.h"
#include "Core/CStringArray.h"
#include "Core/CTreeMap.h"

namespace zel {

// What the argument help prints after the year of its rights notice; set by
// process start-up.
extern CString g_argumentsAuthor;

class CArguments {
public:
  enum EType : int32_t {
    kFileName = 1,       // not empty, no control character, '\' as '/', not ending with '/'
    kFileNameOrNone = 2, // as kFileName, but may be empty
    kFolder = 3,         // no control character, '\' as '/', '/' appended unless empty
    kIdentifier = 4,     // a C identifier
    kBool = 5,           // CString::toBool of the lower-cased text
    kInt = 6,            // CString::toInt
    kDouble = 7,         // CString::toDouble
    kText = 8,           // anything; no check
  };

  union CValue {
    bool b;
    int32_t i;
    double d;
  };

  struct CRequiredArg : CCheckedObject {
    int32_t index;         // of the positional argument taken, from 0
    const CString* name;
    int32_t type;
    CString usage;
    int32_t position;      // on the command line, from 1
    CValue value;
  };

  struct COptionArg : CCheckedObject {
    const CString* singleDashName; // key in the option names, or null
    int32_t type;
    CString usage;
    CString valueText;             // the default until given
    const CString* nameUsed;       // key it was given under, or null
    int32_t position;              // -1 while not given
    CValue value;
    const CString* longName;       // key in the option names, or null
  };

  // arguments: the command line after the program name (UTF-8).
  CArguments(int32_t count, const char* const* arguments, const CString& description, const CString& buildDate);
  ~CArguments();
  CArguments(const CArguments&) = delete;
  CArguments& operator=(const CArguments&) = delete;

  // Defines the next positional argument.
  void addRequired(const char* name, int32_t type, const char* usage);
  // Defines an option under a long name and/or a one-character single-dash
  // name (either may be null), with its default value text.
  void addOption(const char* longName, const char* singleDashName, int32_t type, const char* usage,
                 const char* defaultText);

  // Parses the arguments: only the positional ones remain in the list, every
  // value is converted. Null when all is well.
  [[nodiscard]] CError* check();
  // Checks and converts one value; the file-name types change text in place.
  // name and position are for the messages.
  [[nodiscard]] static CError* parseArgValue(CValue& value, CString& text, int32_t type, const CString& name, int32_t position);

  // The usage text to the standard output; the brief form without the
  // argument lists.
  void printUsage(bool full);
  // Prints the words of text wrapped at 80 columns, then a line feed (and a
  // blank line with extraBlankLine); continued lines are indented by two with
  // indent.
  static void printText(const CString& text, bool indent, bool extraBlankLine);
  // One word at column state column (negative after a sentence end).
  static void printWord(const CString& word, int32_t& column, bool indent);

  const CStringArray& getArguments() const { return arguments; }
  // The records by name; null when there is none.
  const CRequiredArg* findRequired(const char* name) const;
  const COptionArg* findOption(const char* name) const;

private:
  // Steps of check that end it with an error.
  [[nodiscard]] CError* takeLongOption(const CString& argument, int32_t position, COptionArg*& option, CString*& nameUsed);
  [[nodiscard]] CError* takeShortOption(int32_t at, int32_t position, COptionArg*& option, CString*& nameUsed);

  CStringArray arguments;
  CString description;
  CString buildDate;
  CTreeSet<CString> singleDashNames;
  CArray<CRequiredArg*> required;
  CArray<COptionArg*> options;
  CTreeMap<CString, void*> optionNames; // to COptionArg
  CStringArray requiredNames;
};

} // namespace zel
