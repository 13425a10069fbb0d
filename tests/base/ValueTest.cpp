/*
 * Tests Value, which holds either one scalar kind or a container (vector, string-keyed map or
 * int-keyed map), along with its conversions, copies, moves, comparison and description. A
 * conversion table drives every accessor over every kind. Later tests pin how assignments and
 * moves treat the containers a Value holds; these can outlive a change of kind until clear or a
 * scalar assignment drops them. Const accessors on a value without that container return the
 * container of the shared Value::Null, which tests compare by address.
 */
#include <gtest/gtest.h>

#include <climits>
#include <limits>
#include <string>

#include "kite/base/Value.h"

namespace {

using kite::Value;
using kite::ValueMap;
using kite::ValueMapIntKey;
using kite::ValueVector;
using Type = kite::Value::Type;

// One row per kind: the value and what each accessor must return for it.
struct Conversion {
  const char* name;
  Value value;
  int asInt;
  float asFloat;
  double asDouble;
  bool asBool;
  std::string asString;
};

TEST(Value, ConvertsEveryKindByTheTable) {
  // asInt truncates toward zero (-2.7f gives -2, 0.5 gives 0). A float prints with 7 decimals and
  // a double with 16. A byte's string is that one character, so byte 0 gives a one-character
  // string holding 0. Text converts by its leading number ("12abc" gives 12, "abc" gives 0). Null
  // and containers read as 0, "" and true.
  const Conversion table[] = {
      {"none", Value(), 0, 0.0f, 0.0, true, ""},
      {"byte", Value(static_cast<unsigned char>(65)), 65, 65.0f, 65.0, true, "A"},
      {"zero byte", Value(static_cast<unsigned char>(0)), 0, 0.0f, 0.0, false,
       std::string(1, '\0')},
      {"integer", Value(-12), -12, -12.0f, -12.0, true, "-12"},
      {"zero integer", Value(0), 0, 0.0f, 0.0, false, "0"},
      {"float", Value(1.5f), 1, 1.5f, 1.5, true, "1.5000000"},
      {"negative float", Value(-2.7f), -2, -2.7f, static_cast<double>(-2.7f), true, "-2.7000000"},
      {"float half", Value(0.5f), 0, 0.5f, 0.5, true, "0.5000000"},
      {"double half", Value(0.5), 0, 0.5f, 0.5, true, "0.5000000000000000"},
      {"zero double", Value(0.0), 0, 0.0f, 0.0, false, "0.0000000000000000"},
      {"true", Value(true), 1, 1.0f, 1.0, true, "true"},
      {"false", Value(false), 0, 0.0f, 0.0, false, "false"},
      {"numeric text", Value("12abc"), 12, 12.0f, 12.0, true, "12abc"},
      {"decimal text", Value(std::string("3.25")), 3, 3.25f, 3.25, true, "3.25"},
      {"text", Value("abc"), 0, 0.0f, 0.0, true, "abc"},
      {"vector", Value(ValueVector{Value(1)}), 0, 0.0f, 0.0, true, ""},
      {"map", Value(ValueMap{{"a", Value(1)}}), 0, 0.0f, 0.0, true, ""},
      {"int key map", Value(ValueMapIntKey{{1, Value(1)}}), 0, 0.0f, 0.0, true, ""},
  };
  for (const Conversion& row : table) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.value.asInt(), row.asInt);
    EXPECT_FLOAT_EQ(row.value.asFloat(), row.asFloat);
    EXPECT_DOUBLE_EQ(row.value.asDouble(), row.asDouble);
    EXPECT_EQ(row.value.asBool(), row.asBool);
    EXPECT_EQ(row.value.asString(), row.asString);
  }
}

TEST(Value, TextIsFalseOnlyForZeroAndFalse) {
  // Only the exact texts "0" and "false" are false; "", "00", "False" and "false " with its
  // trailing space all read as true.
  const std::pair<const char*, bool> table[] = {
      {"0", false},    {"false", false}, {"", true},    {"00", true},
      {"False", true}, {"no", true},     {"0.0", true}, {"false ", true},
  };
  for (const auto& [text, expected] : table) {
    EXPECT_EQ(Value(text).asBool(), expected) << '"' << text << '"';
  }
}

TEST(Value, NumbersOutOfIntegerRangeSaturate) {
  // Values beyond int's range clamp to INT_MAX or INT_MIN; NaN gives 0.
  EXPECT_EQ(Value(1e20).asInt(), INT_MAX);
  EXPECT_EQ(Value(-1e20).asInt(), INT_MIN);
  EXPECT_EQ(Value(1e30f).asInt(), INT_MAX);
  EXPECT_EQ(Value(std::numeric_limits<double>::quiet_NaN()).asInt(), 0);
}

TEST(Value, CopiesOfMapsAreDeepAndIndependent) {
  ValueMap inner{{"hp", Value(10)}};
  Value source(ValueMap{{"player", Value(inner)}, {"name", Value("kit")}});
  // Nested maps are copied too: writing hp through copy's inner map leaves source's hp at 10.
  Value copy(source);
  copy.asValueMap()["player"].asValueMap()["hp"] = 99;
  copy.asValueMap()["name"] = "changed";
  EXPECT_EQ(source.asValueMap().at("player").asValueMap().at("hp").asInt(), 10);
  EXPECT_EQ(source.asValueMap().at("name").asString(), "kit");
  EXPECT_EQ(copy.asValueMap().at("player").asValueMap().at("hp").asInt(), 99);

  Value assigned;
  assigned = source;
  EXPECT_EQ(assigned, source);
  // The contents are equal but the map storage is separate, shown by the different addresses.
  EXPECT_NE(&assigned.asValueMap(), &source.asValueMap());
}

TEST(Value, ConstructionFromContainers) {
  ValueMap handedOver{{"k", Value(1)}};
  // The map is moved in, leaving handedOver empty, and keeps the standard default max_load_factor
  // of 1.0.
  Value moved(std::move(handedOver));
  EXPECT_TRUE(handedOver.empty());
  EXPECT_EQ(moved.getType(), Type::MAP);
  EXPECT_EQ(moved.asValueMap().at("k").asInt(), 1);
  EXPECT_FLOAT_EQ(moved.asValueMap().max_load_factor(), 1.0f);

  ValueMap loose;
  loose.max_load_factor(2.5f);
  loose["x"] = Value(2);
  // Copying keeps the source's max_load_factor of 2.5 and leaves the source's entry in place.
  Value copied(loose);
  EXPECT_FLOAT_EQ(copied.asValueMap().max_load_factor(), 2.5f);
  EXPECT_EQ(loose.size(), 1u);

  Value vector(ValueVector{Value(1), Value("two")});
  EXPECT_EQ(vector.getType(), Type::VECTOR);
  EXPECT_EQ(vector.asValueVector()[1].asString(), "two");
}

TEST(Value, CopyAssignmentKeepsContainersOfOtherKindsUntilClear) {
  Value held(ValueMap{{"b", Value(2)}});
  const Value integer(5);
  // Copy-assigning an integer changes the kind but leaves the held map, still readable through the
  // const accessor with its entry b.
  held = integer;
  EXPECT_EQ(held.getType(), Type::INTEGER);
  EXPECT_EQ(held.asInt(), 5);
  const Value& readOnly = held;
  ASSERT_EQ(readOnly.asValueMap().size(), 1u);
  EXPECT_EQ(readOnly.asValueMap().at("b").asInt(), 2);

  // clear drops the map; the const accessor then returns Value::Null's map, compared by address.
  held.clear();
  EXPECT_TRUE(held.isNull());
  EXPECT_EQ(&readOnly.asValueMap(), &Value::Null.asValueMap());
}

TEST(Value, ScalarAssignmentClearsAndKeepsTheScalarKind) {
  Value value(ValueMap{{"a", Value(1)}});
  // Unlike copy assignment above, a scalar assignment drops the containers. Each scalar type sets
  // its own kind, so 1.5 gives DOUBLE and 2.5f gives FLOAT.
  value = 2;
  EXPECT_EQ(value.getType(), Type::INTEGER);
  const Value& readOnly = value;
  EXPECT_EQ(&readOnly.asValueMap(), &Value::Null.asValueMap());

  value = 1.5;
  EXPECT_EQ(value.getType(), Type::DOUBLE);
  EXPECT_DOUBLE_EQ(value.asDouble(), 1.5);
  value = 2.5f;
  EXPECT_EQ(value.getType(), Type::FLOAT);
  value = true;
  EXPECT_EQ(value.getType(), Type::BOOLEAN);
  value = "text";
  EXPECT_EQ(value.getType(), Type::STRING);
  EXPECT_EQ(value.asString(), "text");
}

TEST(Value, SelfAssignmentChangesNothing) {
  Value value(ValueMap{{"a", Value(ValueVector{Value(1), Value(2)})}});
  const Value before(value);
  Value& alias = value;
  // Copy and move self-assignment through an alias must leave the nested map and vector as they
  // were.
  value = alias;
  EXPECT_EQ(value, before);
  value = std::move(alias);
  EXPECT_EQ(value, before);
  EXPECT_EQ(value.getType(), Type::MAP);
}

TEST(Value, MovedFromValueIsEmpty) {
  Value source(ValueVector{Value(1)});
  // The non-const asValueMap adds a map beside the vector without changing the kind.
  source.asValueMap()["stray"] = Value(3);  // a container of another kind
  // Moving takes the vector; the source is left null, and its const accessors then show Null's
  // vector and map, so the stray map is no longer there either.
  Value target(std::move(source));
  EXPECT_EQ(target.getType(), Type::VECTOR);
  EXPECT_EQ(target.asValueVector().size(), 1u);
  EXPECT_TRUE(source.isNull());
  const Value& readSource = source;
  EXPECT_EQ(&readSource.asValueVector(), &Value::Null.asValueVector());
  EXPECT_EQ(&readSource.asValueMap(), &Value::Null.asValueMap());

  Value text("abc");
  Value other(ValueMap{{"x", Value(1)}});
  // Move-assigning text over a value that holds a map gives the text and leaves the source null.
  other = std::move(text);
  EXPECT_EQ(other.asString(), "abc");
  EXPECT_TRUE(text.isNull());
}

TEST(Value, AssigningAnElementToItsContainerIsSafe) {
  Value tree(ValueMap{{"child", Value(ValueMap{{"leaf", Value(5)}})}});
  // The right side is an element of the very map this assignment replaces; the child's leaf 5 must
  // still be there afterwards. The same holds for moving a vector's own element into it below.
  tree = tree.asValueMap()["child"];
  ASSERT_EQ(tree.getType(), Type::MAP);
  EXPECT_EQ(tree.asValueMap().at("leaf").asInt(), 5);

  Value list(ValueVector{Value(ValueVector{Value(1), Value(2)})});
  list = std::move(list.asValueVector()[0]);
  ASSERT_EQ(list.getType(), Type::VECTOR);
  EXPECT_EQ(list.asValueVector().size(), 2u);
}

TEST(Value, ModifiableAccessorsCreateContainersWithoutChangingTheKind) {
  Value value("text");
  // Non-const accessors create each container on demand while the kind stays STRING, so asString
  // still gives the text.
  value.asValueVector().push_back(Value(1));
  value.asIntKeyMap()[4] = Value("four");
  EXPECT_EQ(value.getType(), Type::STRING);
  EXPECT_EQ(value.asString(), "text");
  const Value& readOnly = value;
  EXPECT_EQ(readOnly.asValueVector().size(), 1u);
  EXPECT_EQ(readOnly.asIntKeyMap().at(4).asString(), "four");
}

TEST(Value, MissingMapKeysReadAsNull) {
  ValueMap map;
  // operator[] inserts a default Value, which is null; it reads as 0, "" and true, like the none
  // row of the table.
  const Value& missing = map["absent"];
  EXPECT_TRUE(missing.isNull());
  EXPECT_EQ(missing.asInt(), 0);
  EXPECT_EQ(missing.asFloat(), 0.0f);
  EXPECT_EQ(missing.asString(), "");
  EXPECT_TRUE(missing.asBool());
  EXPECT_TRUE(Value::Null.isNull());
}

TEST(Value, ComparesKindAndPayload) {
  // Equality needs both the same kind and the same payload: 3 and 3.0 differ because one is
  // INTEGER and the other DOUBLE, and "3" differs from 3.
  EXPECT_EQ(Value(), Value::Null);
  EXPECT_EQ(Value(3), Value(3));
  EXPECT_NE(Value(3), Value(3.0));
  EXPECT_NE(Value("3"), Value(3));
  EXPECT_EQ(Value(ValueVector{Value(1), Value("a")}), Value(ValueVector{Value(1), Value("a")}));
  EXPECT_NE(Value(ValueVector{Value(1)}), Value(ValueVector{Value(2)}));
  EXPECT_EQ(Value(ValueMapIntKey{{1, Value(true)}}), Value(ValueMapIntKey{{1, Value(true)}}));
}

TEST(Value, DescribesNestedValuesWithTabs) {
  // A description starts and ends with a newline. A container opens on its own line, and each
  // level of entries is indented by one more tab. Vector entries show their index, and a nested
  // container starts on the line after its key, one tab deeper. Null gives just the two newlines.
  EXPECT_EQ(Value().getDescription(), "\n\n");
  EXPECT_EQ(Value(ValueVector{}).getDescription(), "\n[\n]\n");
  EXPECT_EQ(Value(ValueMap{{"a", Value(1)}}).getDescription(), "\n{\n\ta: 1\n}\n");
  EXPECT_EQ(Value(ValueMapIntKey{{-3, Value("x")}}).getDescription(), "\n{\n\t-3: x\n}\n");

  const Value nested(
      ValueVector{Value(true), Value(ValueVector{Value(2)}), Value(ValueMap{{"k", Value(0.5f)}})});
  EXPECT_EQ(nested.getDescription(),
            "\n[\n"
            "\t0: true\n"
            "\t1: \n\t[\n\t\t0: 2\n\t]\n"
            "\t2: \n\t{\n\t\tk: 0.5000000\n\t}\n"
            "]\n");
}

}  // namespace
