// The route documents as text: JSON escapes and nulls, CSV quoting, and how times are written.
#include <gtest/gtest.h>

#include <string>

#include "trace/route_csv.h"
#include "trace/route_json.h"

namespace {

using Kind = model::ProbeTime::Kind;

// Builds the one route that both writers turn into text. Each test compares the whole document, so
// key order, column order, spacing and line ends are all fixed, and a change to a value here may
// need the expected JSON and CSV changed together. The route with no hops covers the other end for
// both writers.
model::Route Sample() {
  model::Route route;
  route.target = u"example \"host\"";
  route.stopped = true;
  model::RouteHop timedOut;
  timedOut.hop = 1;
  timedOut.entry = u"  1     *        *        *     Request timed out.          ";
  model::RouteHop placed;
  placed.hop = 2;
  placed.address = u"2001:db8::1";
  // The kind decides what is written: kBelowOne becomes 0.5 although its number is 0, 12 stays 12,
  // and kTimedOut becomes null in JSON and an empty CSV field.
  placed.times = {{{Kind::kBelowOne, 0}, {Kind::kMilliseconds, 12}, {Kind::kTimedOut, 0}}};
  placed.location = u"Z\u00fcrich\tline\nbreak";
  model::Place place;
  place.city = u"Z\u00fcrich";
  place.countryCode = u"CH";
  place.country = u"Switzerland";
  place.coordinates = {{47.3769, 8.5417}};
  place.asNumber = 64500;
  place.asOrganisation = u"Quotes \"and\", commas";
  placed.place = place;
  // JSON writes the conflicting hops 1 and 3; CSV has no column for them, only for the reason, the
  // distance and its hop.
  placed.doubt = model::Doubt{u"far \\ away", {1, 3}, {1900, 1, {}}};
  route.start = model::Bound{500, 1, {}};
  model::RouteHop noCoordinates;
  noCoordinates.hop = 3;
  noCoordinates.address = u"192.0.2.1";
  // A place that is present but blank differs from no place: JSON writes an object with empty
  // names and null coordinates here, but null for hop 1. In CSV both leave the same empty fields.
  noCoordinates.place = model::Place{};
  route.hops = {timedOut, placed, noCoordinates};
  return route;
}

TEST(RouteJson, WritesEveryKeyWithNullsAndEscapes) {
  EXPECT_EQ(trace::RouteJson(Sample()),
            "{\n"
            "  \"target\": \"example \\\"host\\\"\",\n"
            "  \"completed\": false,\n"
            "  \"stopped\": true,\n"
            "  \"start\": {\"within_km\": 500, \"of_hop\": 1},\n"
            "  \"hops\": [\n"
            "    {\"hop\": 1, \"address\": null, \"rtt_ms\": [null, null, null], "
            "\"location\": \"\", "
            "\"place\": null, \"as\": null, \"doubt\": null},\n"
            "    {\"hop\": 2, \"address\": \"2001:db8::1\", \"rtt_ms\": [0.5, 12, null], "
            "\"location\": \"Z\xc3\xbcrich\\u0009line\\u000abreak\", \"place\": {\"city\": "
            "\"Z\xc3\xbcrich\", \"state\": \"\", \"country\": \"Switzerland\", \"country_code\": "
            "\"CH\", \"latitude\": 47.3769, \"longitude\": 8.5417}, \"as\": {\"number\": 64500, "
            "\"organisation\": \"Quotes \\\"and\\\", commas\"}, \"doubt\": {\"reason\": "
            "\"far \\\\ away\", \"conflicts_with\": [1, 3], \"within_km\": 1900, \"of_hop\": 1}},\n"
            "    {\"hop\": 3, \"address\": \"192.0.2.1\", \"rtt_ms\": [null, null, null], "
            "\"location\": \"\", \"place\": {\"city\": \"\", \"state\": \"\", \"country\": \"\", "
            "\"country_code\": \"\", \"latitude\": null, \"longitude\": null}, \"as\": null, "
            "\"doubt\": null}\n"
            "  ]\n"
            "}\n");
}

TEST(RouteJson, AnEmptyRouteIsAnEmptyList) {
  EXPECT_EQ(trace::RouteJson(model::Route{}),
            "{\n  \"target\": \"\",\n  \"completed\": false,\n  \"stopped\": false,\n"
            "  \"start\": null,\n  \"hops\": []\n}\n");
}

TEST(RouteCsv, QuotesAsRfc4180AndLeavesTheUnknownEmpty) {
  // Unknown fields keep their commas, so hop 1 is its number and 16 commas for 17 columns.
  EXPECT_EQ(trace::RouteCsv(Sample()),
            "hop,address,rtt1_ms,rtt2_ms,rtt3_ms,location,city,state,country_code,country,"
            "latitude,longitude,as_number,as_organisation,doubt,doubt_within_km,doubt_of_hop\r\n"
            "1,,,,,,,,,,,,,,,,\r\n"
            "2,2001:db8::1,0.5,12,,\"Z\xc3\xbcrich\tline\nbreak\",Z\xc3\xbcrich,,CH,Switzerland,"
            "47.3769,8.5417,64500,\"Quotes \"\"and\"\", commas\",far \\ away,1900,1\r\n"
            "3,192.0.2.1,,,,,,,,,,,,,,,\r\n");
}

TEST(RouteCsv, AnEmptyRouteIsTheHeaderAlone) {
  EXPECT_EQ(trace::RouteCsv(model::Route{}), std::string(trace::kRouteCsvHeader) + "\r\n");
}

}  // namespace
