/*
 * Feeds JsonQuote and JsonWriter small inputs and compares the exact text, so escapes, commas and
 * number formats are all pinned down.
 */
#include "json/json_writer.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(JsonWriter, EscapesEveryByteThatIsNotPlainAscii)
{
    struct Case
    {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"plain", "\"plain\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"tab\tline\n", "\"tab\\tline\\n\""},
        {std::string("\x01\x1f", 2), "\"\\u0001\\u001f\""},
        {"caf\xe9", "\"caf\\u00e9\""},
        {std::string("\0z", 2), "\"\\u0000z\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JsonQuote(c.in), c.out);
}

TEST(JsonWriter, PlacesCommasInNestedContainers)
{
    JsonWriter json;
    json.BeginObject();
    json.Key("a").UInt(1);
    json.Key("b").BeginArray().Int(-2).String("x").BeginObject().EndObject().EndArray();
    json.Key("c").BeginArray().EndArray();
    json.Key("d").Null();
    json.Key("e").Bool(true);
    json.EndObject();
    EXPECT_EQ(json.Text(), R"({"a":1,"b":[-2,"x",{}],"c":[],"d":null,"e":true})");
}

TEST(JsonWriter, FloatsReadBackExactlyAndNonFiniteBecomesNull)
{
    JsonWriter json;
    // 0.1f must print as 0.1, not 0.100000001. JSON has no NaN or infinity, hence null.
    const float values[] = {0.1f, -3.0f, 1e-30f, 9999999.0f, NAN, INFINITY};
    json.FloatArray(values, 6);
    EXPECT_EQ(json.Text(), "[0.1,-3,1e-30,9999999,null,null]");
}
