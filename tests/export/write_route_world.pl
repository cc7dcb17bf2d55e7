#!/usr/bin/perl
# Writes the export tests' world file: write_route_world.pl OUT.mmdb. The GeoIP2 City schema with
# the AS fields in the same record, for the addresses of the fake traces route.test,
# world6.test and johannesburg.test; coordinates as DB-IP gives them for the first two, the
# cities' centres for the third.
use strict;
use warnings;
use utf8;
use FindBin;
use lib "$FindBin::Bin/../support";
use CityWorld;

my ($out) = @ARGV;
die "usage: write_route_world.pl OUT.mmdb\n" unless $out;

# network, country code, country, state, city, latitude, longitude, AS number, AS organisation
my @places = (
    ['61.148.143.0/24', 'CN', 'China', 'Beijing', 'Beijing', 39.9236, 116.3600, 4808,
     'China Unicom Beijing Province Network'],
    ['123.126.0.0/24', 'CN', 'China', 'Beijing', 'Beijing', 39.9236, 116.3600, 4808,
     'China Unicom Beijing Province Network'],
    ['219.158.3.0/24', 'CN', 'China', 'Beijing', 'Beijing', 39.9236, 116.3600, 4837,
     'China Unicom, "CNC" Backbone'],
    ['219.158.97.0/24', 'CN', 'China', 'Guangdong', 'Guangzhou', 23.1291, 113.2640, 4837,
     'China Unicom, "CNC" Backbone'],
    ['72.14.215.0/24', 'US', 'United States', 'California', 'Mountain View', 37.4225, -122.0850,
     15169, 'Google LLC'],
    ['142.250.1.0/24', 'US', 'United States', 'California', 'Mountain View', 37.4225, -122.0850,
     15169, 'Google LLC'],
    ['108.170.1.0/24', 'US', 'United States', 'California', 'Mountain View', 37.4225, -122.0850,
     15169, 'Google LLC'],
    ['8.8.8.0/24', 'US', 'United States', 'California', 'Mountain View', 37.4225, -122.0850,
     15169, 'Google LLC'],
    # johannesburg.test
    ['196.25.1.0/24', 'ZA', 'South Africa', 'Gauteng', 'Johannesburg', -26.2041, 28.0473, 3741,
     'Internet Solutions'],
    ['203.50.2.0/24', 'AU', 'Australia', 'New South Wales', 'Sydney', -33.8688, 151.2093, 1221,
     'Telstra'],
    ['195.66.224.0/24', 'GB', 'United Kingdom', 'England', 'London', 51.5074, -0.1278, 5459,
     'London Internet Exchange'],
    ['210.173.160.0/24', 'JP', 'Japan', 'Tokyo', 'Tokyo', 35.6762, 139.6503, 7527,
     'Japan Internet Exchange'],
    ['1.1.1.0/24', 'AU', 'Australia', 'New South Wales', 'Sydney', -33.8688, 151.2093, 13335,
     'Cloudflare, Inc.'],
    ['2a00:1450:4001::/48', 'DE', 'Germany', 'Hesse', 'Frankfurt am Main', 50.1109, 8.6821,
     15169, 'Google LLC'],
    ['2001:67c:2e8::/48', 'NL', 'Netherlands', 'North Holland', 'Amsterdam', 52.3740, 4.8897,
     3333, "R\x{e9}seaux IP Europ\x{e9}ens Network Coordination Centre"],
    ['2001:4860:4860::/48', 'US', 'United States', 'California', 'Mountain View', 37.4225,
     -122.0850, 15169, 'Google LLC'],
);

CityWorld::write($out, 'tracert-location export tests', @places);
