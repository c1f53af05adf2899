# Writes the typed accessors of the message catalogue from l10n/en.json:
#   cmake -DIN=<en.json> -DOUT=<header> -P GenerateAccessors.cmake
# Every key becomes one const method of morvel::AppLocalizationsAccessors; a key with
# placeholders takes them as arguments, in the order of their first appearance in the English
# text. The argument of a plural choice is a whole number (qint64), every other one an
# L10nValue (a text or a whole number).

cmake_minimum_required(VERSION 3.25)

file(READ "${IN}" _json)
string(JSON _count LENGTH "${_json}")
math(EXPR _last "${_count} - 1")

# Reads the placeholders of one message text: {name} and {name, plural, cat {...} ...}.
function(read_placeholders key text out_names out_plurals)
  set(_names)
  set(_plurals)
  set(_stack M)
  string(LENGTH "${text}" _len)
  set(_i 0)
  while(_i LESS _len)
    string(SUBSTRING "${text}" ${_i} 1 _c)
    list(GET _stack -1 _top)
    if(_top STREQUAL "M")
      if(_c STREQUAL "{")
        string(SUBSTRING "${text}" ${_i} -1 _rest)
        if(_rest MATCHES "^{ *([A-Za-z_][A-Za-z0-9_]*) *}")
          list(APPEND _names ${CMAKE_MATCH_1})
          string(LENGTH "${CMAKE_MATCH_0}" _step)
          math(EXPR _i "${_i} + ${_step}")
          continue()
        elseif(_rest MATCHES "^{ *([A-Za-z_][A-Za-z0-9_]*) *, *plural *,")
          list(APPEND _names ${CMAKE_MATCH_1})
          list(APPEND _plurals ${CMAKE_MATCH_1})
          list(APPEND _stack B)
          string(LENGTH "${CMAKE_MATCH_0}" _step)
          math(EXPR _i "${_i} + ${_step}")
          continue()
        else()
          message(FATAL_ERROR "${key}: malformed placeholder at ${_i}")
        endif()
      elseif(_c STREQUAL "}")
        list(LENGTH _stack _depth)
        if(_depth LESS 2)
          message(FATAL_ERROR "${key}: unmatched '}' at ${_i}")
        endif()
        list(POP_BACK _stack)
      endif()
    else()
      if(_c STREQUAL "{")
        list(APPEND _stack M)
      elseif(_c STREQUAL "}")
        list(POP_BACK _stack)
      endif()
    endif()
    math(EXPR _i "${_i} + 1")
  endwhile()
  list(LENGTH _stack _depth)
  if(NOT _depth EQUAL 1)
    message(FATAL_ERROR "${key}: unclosed placeholder")
  endif()
  list(REMOVE_DUPLICATES _names)
  set(${out_names} "${_names}" PARENT_SCOPE)
  set(${out_plurals} "${_plurals}" PARENT_SCOPE)
endfunction()

set(_enum "")
set(_names_table "")
set(_methods "")
foreach(_n RANGE ${_last})
  string(JSON _key MEMBER "${_json}" ${_n})
  string(JSON _text GET "${_json}" "${_key}")
  if(NOT _key MATCHES "^[a-z][A-Za-z0-9]*$")
    message(FATAL_ERROR "catalogue key '${_key}' is not an identifier")
  endif()
  string(APPEND _enum "        ${_key},\n")
  string(APPEND _names_table "    \"${_key}\",\n")
  string(REPLACE "\n" "\\n" _doc "${_text}")
  set(_names)
  set(_plurals)
  string(FIND "${_text}" "{" _brace)
  if(_brace GREATER_EQUAL 0)
    read_placeholders("${_key}" "${_text}" _names _plurals)
  endif()
  string(APPEND _methods "    /// ${_doc}\n")
  if(NOT _names)
    string(APPEND _methods "    QString ${_key}() const { return _text(Key::${_key}); }\n")
  else()
    set(_params "")
    set(_args "")
    foreach(_p ${_names})
      if(NOT _params STREQUAL "")
        string(APPEND _params ", ")
        string(APPEND _args ", ")
      endif()
      if(_p IN_LIST _plurals)
        string(APPEND _params "qint64 ${_p}")
      else()
        string(APPEND _params "const L10nValue& ${_p}")
      endif()
      string(APPEND _args "L10nArg{u\"${_p}\", L10nValue(${_p})}")
    endforeach()
    string(APPEND _methods "    QString ${_key}(${_params}) const\n    {\n        return _format(Key::${_key}, {${_args}});\n    }\n")
  endif()
endforeach()

set(_out "// Generated from l10n/en.json by src/ui/kit/GenerateAccessors.cmake. Do not edit.
#pragma once

#include \"kit/L10nValue.h\"

#include <QString>

#include <array>
#include <initializer_list>

namespace morvel {

inline constexpr int kAppLocalizationKeyCount = ${_count};

// The keys of the message catalogue, by name.
inline constexpr std::array<const char*, kAppLocalizationKeyCount> kAppLocalizationKeyNames = {
${_names_table}};

// One method per message of the catalogue.
class AppLocalizationsAccessors {
public:
    enum class Key : int {
${_enum}    };

    virtual ~AppLocalizationsAccessors() = default;

${_methods}
protected:
    virtual QString _text(Key key) const = 0;
    virtual QString _format(Key key, std::initializer_list<L10nArg> args) const = 0;
};

}  // namespace morvel
")
if(EXISTS "${OUT}")
  file(READ "${OUT}" _old)
  if(_old STREQUAL _out)
    return()
  endif()
endif()
file(WRITE "${OUT}" "${_out}")
