// The one walk over a schema and a value. Every form converts values to the schema's types,
// completes objects with every attribute and puts sets in their canonical order; the forms differ
// only in what null, unknown and state conversions become.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "plugin/framework/attribute_schema.h"
#include "plugin/framework/resource.h"

namespace plugin {

enum class Form {
  Conform,  // values from the host: null and unknown as sent
  Compare,  // what plans compare and sets identify elements by: null as the zero value, unknown kept
  Read,     // what resource data returns: null and unknown as the zero value
  State,    // what the state keeps: state conversions applied, unknown as null, absent blocks empty,
            // absent optional attributes their zero value (leftOutIsZero)
};

// An optional attribute the configuration leaves out holds its type's zero value on the service,
// so plan and state record that value; computed ones are the service's to fill, write-only ones never kept.
inline bool leftOutIsZero(const Schema& s) {
  return s.optional && !s.required && !s.computed && !s.writeOnly && !s.nullWhenLeftOut;
}

// Fails with a message (prefixed by the attribute path) when the value does not fit the schema.
std::optional<std::string> normalize(Form form, const Schema& s, const Value& in, Value& out);
std::optional<std::string> normalizeObject(Form form, const SchemaMap& schema, const Value& in, Value& out);
// The same for values already conformed; a misfit comes back unchanged.
Value normalized(Form form, const Schema& s, const Value& v);
Value normalizedObject(Form form, const SchemaMap& schema, const Value& v);

// A set's canonical form from elements already in `form`: elements whose compared forms are equal
// count once (the first kept), ordered by hash and then by value. A set holding unknowns keeps its
// order and its duplicates, as nothing about it can be decided yet.
Value canonicalSet(Form form, const Schema& set, Value::List items);
// A whole set attribute's value (a list or a set) in its canonical order.
inline Value canonicalSet(const Schema& set, const Value& list) { return normalized(Form::Conform, set, list); }
// The compared form of one element of a list or set attribute.
Value elementIdentity(const Schema& collection, const Value& element);
// The compared form without a block's computed-only members: what pairs a configured element
// with the stored element it stands for.
Value matchingIdentity(const Schema& collection, const Value& element);
// For each element of `to`, the index of the element of `from` it stands for (each used once).
std::vector<std::optional<size_t>> pairElements(const Schema& set, const Value::List& from, const Value::List& to);

// Shorthands kept for provider-facing code: Form::Conform and Form::State.
inline std::optional<std::string> conformToSchema(const Schema& s, const Value& in, Value& out) {
  return normalize(Form::Conform, s, in, out);
}
inline std::optional<std::string> conformObject(const SchemaMap& schema, const Value& in, Value& out) {
  return normalizeObject(Form::Conform, schema, in, out);
}

}  // namespace plugin
