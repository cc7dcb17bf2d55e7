#!/usr/bin/perl
# Writes the export tests' world file: write_route_world.pl OUT.mmdb. The GeoIP2 City schema with
# the AS fields in the same record, for the addresses of the fake traces route.test and
# world6.test; coordinates as DB-IP gives them for these cities.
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
    ['2a00:1450:4001::/48', 'DE', 'Germany', 'Hesse', 'Frankfurt am Main', 50.1109, 8.6821,
     15169, 'Google LLC'],
    ['2001:67c:2e8::/48', 'NL', 'Netherlands', 'North Holland', 'Amsterdam', 52.3740, 4.8897,
     3333, "R\x{e9}seaux IP Europ\x{e9}ens Network Coordination Centre"],
    ['2001:4860:4860::/48', 'US', 'United States', 'California', 'Mountain View', 37.4225,
     -122.0850, 15169, 'Google LLC'],
);

CityWorld::write($out, 'tracert-location export tests', @places);
