// json_schema.h -- checks a JSON value (json_value.h) against a JSON Schema
// of draft 2020-12, for the subset of the schema language the project's
// schemas use: type (one name), const and enum (of strings, integers and
// booleans), properties, required, minimum, maximum, pattern (as
// std::regex's ECMAScript reads it), oneOf, anyOf and not, with the
// annotations $schema, title and description. A keyword outside the subset
// is itself a problem, so that a schema can't say more than is checked.

#ifndef D88_TESTS_JSON_SCHEMA_H
#define D88_TESTS_JSON_SCHEMA_H

#include "json_value.h"

#include <regex>
#include <set>
#include <string>
#include <vector>

namespace json {

inline bool sameValue(const Value& a, const Value& b)
{
    if (a.kind != b.kind)
        return false;
    switch (a.kind) {
    case Value::Kind::Bool: return a.flag == b.flag;
    case Value::Kind::Number: return a.number == b.number;
    case Value::Kind::String: return a.text == b.text;
    case Value::Kind::Null: return true;
    default: return false;  // no arrays or objects as constants in the subset
    }
}

inline const char* typeName(const Value& v)
{
    switch (v.kind) {
    case Value::Kind::Null: return "null";
    case Value::Kind::Bool: return "boolean";
    case Value::Kind::Number: return "integer";
    case Value::Kind::String: return "string";
    case Value::Kind::Array: return "array";
    case Value::Kind::Object: return "object";
    }
    return "?";
}

// The problems of value against schema, each "where: what"; none when it
// validates.
inline std::vector<std::string> schemaProblems(const Value& schema, const Value& value, const std::string& where = "")
{
    static const std::set<std::string> known = {"$schema", "title",   "description", "type",  "const", "enum",
                                                "properties", "required", "minimum", "maximum", "pattern",
                                                "oneOf",   "anyOf",  "not"};
    std::vector<std::string> problems;
    const auto problem = [&](const std::string& what) { problems.push_back((where.empty() ? "/" : where) + ": " + what); };
    const auto valid = [&](const Value& sub) { return schemaProblems(sub, value, where).empty(); };
    for (const auto& [keyword, argument] : schema.members) {
        if (known.count(keyword) == 0) {
            problem("the schema's keyword '" + keyword + "' is not one this check knows");
        } else if (keyword == "type") {
            if (argument.text != typeName(value))
                problem("a " + std::string(typeName(value)) + ", not a " + argument.text);
        } else if (keyword == "const") {
            if (!sameValue(argument, value))
                problem("not the constant");
        } else if (keyword == "enum") {
            bool found = false;
            for (const Value& item : argument.items)
                found = found || sameValue(item, value);
            if (!found)
                problem("'" + value.text + "' is none of the values listed");
        } else if (keyword == "properties" && value.kind == Value::Kind::Object) {
            for (const auto& [key, sub] : argument.members)
                if (value.has(key))
                    for (const std::string& p : schemaProblems(sub, value[key], where + "/" + key))
                        problems.push_back(p);
        } else if (keyword == "required" && value.kind == Value::Kind::Object) {
            for (const Value& key : argument.items)
                if (!value.has(key.text))
                    problem("no key '" + key.text + "'");
        } else if (keyword == "minimum" && value.kind == Value::Kind::Number) {
            if (value.number < argument.number)
                problem(std::to_string(value.number) + " is below the minimum");
        } else if (keyword == "maximum" && value.kind == Value::Kind::Number) {
            if (value.number > argument.number)
                problem(std::to_string(value.number) + " is past the maximum");
        } else if (keyword == "pattern" && value.kind == Value::Kind::String) {
            if (!std::regex_search(value.text, std::regex(argument.text, std::regex::ECMAScript)))
                problem("'" + value.text + "' doesn't match " + argument.text);
        } else if (keyword == "oneOf") {
            int matched = 0;
            for (const Value& sub : argument.items)
                matched += valid(sub) ? 1 : 0;
            if (matched != 1)
                problem("matches " + std::to_string(matched) + " of oneOf's schemas, not one");
        } else if (keyword == "anyOf") {
            bool matched = false;
            for (const Value& sub : argument.items)
                matched = matched || valid(sub);
            if (!matched)
                problem("matches none of anyOf's schemas");
        } else if (keyword == "not") {
            if (valid(argument))
                problem("matches what 'not' excludes");
        }
    }
    return problems;
}

}  // namespace json

#endif
