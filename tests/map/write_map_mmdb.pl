#!/usr/bin/perl
# Writes the route map tests' world file: the GeoIP2 City schema of the bundled world file, with
# the places of a route through Asia, one through the Americas, and the public route from Beijing
# to Mountain View whose last hops the distance check doubts (coordinates as DB-IP gives them).
# usage: write_map_mmdb.pl OUT.mmdb
use strict;
use warnings;
use utf8;
use FindBin;
use lib "$FindBin::Bin/../support";
use CityWorld;

my ($out) = @ARGV;
die "usage: write_map_mmdb.pl OUT.mmdb\n" unless $out;

# network, country code, country, state, city, latitude, longitude, AS number, AS organisation
my @places = (
    ['61.148.143.0/24', 'CN', 'China', 'Beijing', 'Beijing', 39.9236, 116.3600, 4808, 'China Unicom Beijing'],
    ['123.126.0.0/24', 'CN', 'China', 'Beijing', 'Beijing', 39.9075, 116.3972, 4808, 'China Unicom Beijing'],
    ['219.158.97.0/24', 'CN', 'China', 'Guangdong', 'Guangzhou', 23.1291, 113.2640, 4837, 'China Unicom'],
    ['219.158.3.0/24', 'CN', 'China', 'Guangdong', 'Guangzhou', 23.1291, 113.2640, 4837, 'China Unicom'],
    ['72.14.215.0/24', 'US', 'United States', 'California', 'Mountain View', 37.4225, -122.0850, 15169, 'Google LLC'],
    ['108.170.241.0/24', 'US', 'United States', 'California', 'Mountain View', 37.4225, -122.0850, 15169, 'Google LLC'],
    ['142.251.64.0/24', 'US', 'United States', 'California', 'Mountain View', 37.4225, -122.0850, 15169, 'Google LLC'],
    ['8.8.8.0/24', 'US', 'United States', 'California', 'Mountain View', 37.4225, -122.0850, 15169, 'Google LLC'],
    ['203.208.60.0/24', 'SG', 'Singapore', '', 'Singapore', 1.3521, 103.8198, 7473, 'Singtel'],
    ['210.130.0.0/24', 'JP', 'Japan', 'Tokyo', 'Tokyo', 35.6895, 139.6917, 2497, 'Internet Initiative Japan'],
    ['132.207.0.0/16', 'CA', 'Canada', 'Quebec', 'Montreal', 45.5048, -73.6132, 376, 'RISQ'],
    ['154.54.0.0/24', 'US', 'United States', 'New York', 'New York', 40.7128, -74.0060, 174, 'Cogent'],
    ['200.160.0.0/20', 'BR', 'Brazil', 'Sao Paulo', 'Sao Paulo (Pinheiros)', -23.5611, -46.6876, 22548, 'NIC.br'],
    ['190.216.0.0/24', 'CL', 'Chile', 'Santiago Metropolitan', 'Santiago', -33.4489, -70.6693, 3549, 'Lumen'],
);
CityWorld::write($out, 'tracert-location route map tests', @places);
