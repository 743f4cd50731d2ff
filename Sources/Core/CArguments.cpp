#include "Core/CArguments.h"

#include <cstdio>

#include "Core/CSystem.h"

namespace zel {

CString g_argumentsAuthor;

namespace {

constexpr int32_t kLineWidth = 80;

void writeOut(const char* text) { std::fputs(text, stdout); }

void writeOut(const CString& text) {
  const CByteBuffer utf8 = text.toUTF8();
  if (utf8.getSize() > 1) std::fwrite(utf8.getData(), 1, utf8.getSize() - 1, stdout);
}

CString decimal(int32_t value) { return CString::fromInt(value); }

// The end of check without a message line: the usage text was printed and
// the caller just stops.
[[nodiscard]] CError* stopError() { return ZEL_ERROR(nullptr, g_emptyString, ""); }

bool isLetter(uint32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }

[[nodiscard]] CError* invalidNameError(const CString& argument, int32_t position) {
  return ZEL_ERROR(nullptr, g_emptyString,
                   "@zelstr_CArguments_check_InvalidArgumentName Invalid argument name in \"%1\" specified at command "
                   "line position %2.",
                   argument, decimal(position));
}

[[nodiscard]] CError* noValueError(const CString& argument, int32_t position) {
  return ZEL_ERROR(nullptr, g_emptyString,
                   "@zelstr_CArguments_check_NoArgumentValue No argument value specified in \"%1\" at command line "
                   "position %2.",
                   argument, decimal(position));
}

} // namespace

CArguments::CArguments(int32_t count, const char* const* given, const CString& descriptionText,
                       const CString& buildDateText)
    : description(descriptionText), buildDate(buildDateText) {
  for (int32_t i = 0; i < count; ++i) arguments.addEmpty()->fromUTF8(given[i]);
  addOption("help", "h", kBool, "--help, -h: prints this text.", "false");
}

CArguments::~CArguments() {
  for (CRequiredArg* r : required) delete r;
  for (COptionArg* o : options) delete o;
}

void CArguments::addRequired(const char* name, int32_t type, const char* usage) {
  auto* r = new CRequiredArg();
  r->index = required.count;
  r->name = requiredNames.add(name);
  r->type = type;
  r->usage = usage;
  r->position = 0;
  r->value.d = 0;
  required.add(r);
}

void CArguments::addOption(const char* longName, const char* singleDashName, int32_t type, const char* usage,
                           const char* defaultText) {
  auto* o = new COptionArg();
  o->singleDashName = nullptr;
  o->longName = nullptr;
  o->type = type;
  o->usage = usage;
  o->valueText = defaultText;
  o->nameUsed = nullptr;
  o->position = -1;
  o->value.d = 0;
  if (longName && *longName) {
    auto* node = optionNames.findOrInsert(longName);
    node->value = o;
    o->longName = &node->key;
  }
  if (singleDashName && *singleDashName) {
    auto* node = optionNames.findOrInsert(singleDashName);
    node->value = o;
    o->singleDashName = &node->key;
    singleDashNames.insert(node->key);
  }
  options.add(o);
}

const CArguments::CRequiredArg* CArguments::findRequired(const char* name) const {
  for (const CRequiredArg* r : required)
    if (r->name->equals(name)) return r;
  return nullptr;
}

const CArguments::COptionArg* CArguments::findOption(const char* name) const {
  auto* node = optionNames.find(name);
  return node ? static_cast<const COptionArg*>(node->value) : nullptr;
}

// --- check -----------------------------------------------------------------------

CError* CArguments::takeLongOption(const CString& argument, int32_t position, COptionArg*& option,
                                   CString*& nameUsed) {
  CStringArray parts;
  argument.mid(2).split(parts, '=', false, true);
  const CString name = parts.count > 0 ? parts[0]->trim() : CString();
  auto* node = optionNames.find(name);
  if (!node || singleDashNames.find(name))
    return invalidNameError(argument, position);
  option = static_cast<COptionArg*>(node->value);
  nameUsed = &node->key;
  if (parts.count == 2) {
    option->valueText = parts[1]->trim();
  } else if (parts.count == 1 && option->type == kBool) {
    option->valueText = "true";
  } else {
    return noValueError(argument, position);
  }
  return nullptr;
}

CError* CArguments::takeShortOption(int32_t at, int32_t position, COptionArg*& option, CString*& nameUsed) {
  const CString argument = *arguments[at];
  auto* node = optionNames.find(argument.mid(1, 1));
  if (!node)
    return invalidNameError(argument, position);
  option = static_cast<COptionArg*>(node->value);
  nameUsed = &node->key;
  if (option->type == kBool) {
    if (argument.getLength() != 2)
      return ZEL_ERROR(nullptr, g_emptyString,
                       "@zelstr_CArguments_check_UnexpectedArgValue Unexpected argument value specified in \"%1\" at "
                       "command line position %2.",
                       argument, decimal(position));
    option->valueText = "true";
    return nullptr;
  }
  const CString rest = argument.mid(2).trim();
  if (!rest.isEmpty()) {
    option->valueText = rest;
    return nullptr;
  }
  if (at + 1 >= arguments.count)
    return noValueError(argument, position);
  // The value in the next argument counts as one position with the option.
  option->valueText = arguments[at + 1]->trim();
  arguments.removeAt(at + 1);
  return nullptr;
}

CError* CArguments::check() {
  if (required.count > 0 && arguments.count == 0) {
    printUsage(false);
    printText("Please specify --help or -h to get the command line information.", false, false);
    std::fflush(stdout);
    return stopError();
  }
  int32_t position = 1;
  for (int32_t i = 0; i < arguments.count;) {
    CString& argument = *arguments[i];
    argument = argument.trim();
    if (argument.isEmpty() || argument.charAt(0) != '-') {
      if (i >= required.count)
        return ZEL_ERROR(nullptr, g_emptyString,
                         "@zelstr_CArguments_check_TooManyArguments Too many arguments specified in the command line "
                         "at position %1.",
                         decimal(position));
      required[i]->position = position;
      ++i;
      ++position;
      continue;
    }
    if (argument.getLength() == 1)
      return ZEL_ERROR(nullptr, g_emptyString,
                       "@zelstr_CArguments_check_InvalidArgument Invalid argument \"%1\" specified at command line "
                       "position %2.",
                       argument, decimal(position));
    COptionArg* option = nullptr;
    CString* nameUsed = nullptr;
    CError* e = argument.charAt(1) == '-' ? takeLongOption(argument, position, option, nameUsed)
                                          : takeShortOption(i, position, option, nameUsed);
    if (e) return e;
    if (option->position != -1)
      return ZEL_ERROR(nullptr, g_emptyString,
                       "@zelstr_CArguments_check_RedefinedArgValue Redefining argument \"%1\"'s value at command line "
                       "position %2 is not allowed.",
                       *option->nameUsed, decimal(position));
    if (nameUsed->equals("help") || nameUsed->equals("h")) {
      printUsage(true);
      std::fflush(stdout);
      return stopError();
    }
    option->nameUsed = nameUsed;
    option->position = position;
    arguments.removeAt(i);
    ++position;
  }
  if (arguments.count < required.count)
    return ZEL_ERROR(nullptr, g_emptyString,
                     "@zelstr_CArguments_check_NotEnoughArguments Not enough required arguments specified in the "
                     "command line.");
  for (CRequiredArg* r : required) {
    r->value.d = 0;
    if (CError* e = parseArgValue(r->value, *arguments[r->index], r->type, *r->name, r->position))
      return ZEL_PASS_ERROR(e, g_emptyString);
  }
  for (COptionArg* o : options) {
    // An option not given is named by the name it is best known by.
    const CString& name = o->nameUsed ? *o->nameUsed : o->longName ? *o->longName : *o->singleDashName;
    if (CError* e = parseArgValue(o->value, o->valueText, o->type, name, o->position))
      return ZEL_PASS_ERROR(e, g_emptyString);
  }
  return nullptr;
}

CError* CArguments::parseArgValue(CValue& value, CString& text, int32_t type, const CString& name,
                                  int32_t position) {
  const int32_t length = text.getLength();
  switch (type) {
    case kFileName:
    case kFileNameOrNone:
    case kFolder: {
      for (int32_t i = 0; i < length; ++i) {
        const uint32_t c = text.charAt(i);
        if (c < 32 || c == 127)
          return ZEL_ERROR(nullptr, g_emptyString,
                           "@zelstr_CArguments_parseArgValue_InvalidFileChar Argument \"%1\" specified at the command "
                           "line position %2 contains unallowed characters.",
                           name, decimal(position));
      }
      text.replaceAll("\\", "/");
      const bool endsWithSlash = length > 0 && text.charAt(length - 1) == '/';
      if (type == kFolder) {
        if (length > 0 && !endsWithSlash) text.appendChar('/');
        return nullptr;
      }
      if (type == kFileName && length == 0)
        return ZEL_ERROR(nullptr, g_emptyString,
                         "@zelstr_CArguments_parseArgValue_EmptyFileName File name argument \"%1\" specified at the "
                         "command line position %2 cannot be empty.",
                         name, decimal(position));
      if (endsWithSlash)
        return ZEL_ERROR(nullptr, g_emptyString,
                         "@zelstr_CArguments_parseArgValue_SlashFileName File name argument \"%1\" specified at the "
                         "command line position %2 cannot end with a slash.",
                         name, decimal(position));
      return nullptr;
    }
    case kIdentifier: {
      if (length == 0)
        return ZEL_ERROR(nullptr, g_emptyString,
                         "@zelstr_CArguments_parseArgValue_EmptyCIdent Argument \"%1\" specified at the command line "
                         "position %2 contains an empty C identifier.",
                         name, decimal(position));
      if (!isLetter(text.charAt(0)))
        return ZEL_ERROR(nullptr, g_emptyString,
                         "@zelstr_CArguments_parseArgValue_CIdentNonAlpha C identifier \"%1\" specified in the \"%2\" "
                         "argument at the command line position %3 cannot begin with a non-alpha character.",
                         text, name, decimal(position));
      for (int32_t i = 1; i < length; ++i) {
        const uint32_t c = text.charAt(i);
        if (!isLetter(c) && !(c >= '0' && c <= '9'))
          return ZEL_ERROR(nullptr, g_emptyString,
                           "@zelstr_CArguments_parseArgValue_InvalidCIdentChar C identifier \"%1\" specified in the "
                           "\"%2\" argument at the command line position %3 contains unallowed character(s).",
                           text, name, decimal(position));
      }
      return nullptr;
    }
    case kBool:
    case kInt:
    case kDouble: {
      bool ok = false;
      const char* message;
      if (type == kBool) {
        value.b = text.toLower().toBool(false, &ok);
        message = "@zelstr_CArguments_parseArgValue_InvalidBool Invalid argument \"%1\"'s boolean value \"%2\" "
                  "specified at the command line position %3.";
      } else if (type == kInt) {
        value.i = text.toInt(0, &ok);
        message = "@zelstr_CArguments_parseArgValue_InvalidInt Invalid argument \"%1\"'s integer value \"%2\" "
                  "specified at the command line position %3.";
      } else {
        value.d = text.toDouble(&ok);
        message = "@zelstr_CArguments_parseArgValue_InvalidDouble Invalid argument \"%1\"'s floating point value "
                  "\"%2\" specified at the command line position %3.";
      }
      if (!ok) return ZEL_ERROR(nullptr, g_emptyString, message, name, text, decimal(position));
      return nullptr;
    }
    default:
      return nullptr;
  }
}

// --- usage text --------------------------------------------------------------------

void CArguments::printWord(const CString& word, int32_t& column, bool indent) {
  const int32_t length = word.getLength();
  if (length == 0) return;
  int32_t gap = 0;
  if (column < 0) {
    gap = 2;
    column = -column;
  } else if (column > 0) {
    gap = 1;
  }
  // A word never moves to a new line from the start of one.
  if (column > 0 && gap + column + length >= kLineWidth) {
    writeOut(indent ? "\n  " : "\n");
    writeOut(word);
    column = (length + (indent ? 2 : 0)) % kLineWidth;
  } else {
    writeOut(gap == 2 ? "  " : gap == 1 ? " " : "");
    writeOut(word);
    column += gap + length;
  }
  if (word.charAt(length - 1) == '.') column = -column;
}

void CArguments::printText(const CString& text, bool indent, bool extraBlankLine) {
  CStringArray words;
  text.split(words, ' ', true, true);
  int32_t column = 0;
  for (const CString* word : words) printWord(*word, column, indent);
  writeOut(extraBlankLine ? "\n\n" : "\n");
}

void CArguments::printUsage(bool full) {
  CString program = g_bundlePath;
  const int32_t slash = program.findLast(CString("/"));
  if (slash >= 0) program = program.mid(slash + 1);

  int32_t column = 0;
  printWord(program, column, false);
  printWord("(" + buildDate + ")", column, false);
  printWord(CString("Copyright"), column, false);
  printWord(CString("(c)"), column, false);
  printWord(buildDate.mid(7), column, false);
  CStringArray author;
  g_argumentsAuthor.split(author, ' ', true, true);
  for (const CString* word : author) printWord(*word, column, false);
  writeOut("\n\n");

  column = 0;
  printWord(CString("Usage:"), column, true);
  printWord(program, column, true);
  for (const CRequiredArg* r : required) printWord("<" + *r->name + ">", column, true);
  if (options.count > 1) printWord(CString("[options]"), column, true);
  writeOut("\n\n");

  printText(description, false, true);
  if (full) {
    if (required.count > 0) {
      printText(required.count == 1 ? "* Required argument:"
                                    : "* Required arguments (should be defined in a strict left-to-right order):",
                false, false);
      for (const CRequiredArg* r : required) printText(r->usage, true, false);
      writeOut("\n");
    }
    printText("* Optional arguments (can be defined anywhere in the command line):", false, false);
    for (const COptionArg* o : options) printText(o->usage, true, false);
  }
  std::fflush(stdout);
}

} // namespace zel
