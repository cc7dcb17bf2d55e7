#!/usr/bin/perl
# Writes the export tests' world file: write_route_world.pl OUT.mmdb. The GeoIP2 City schema with
# the AS fields in the same record, for the addresses of the fake traces route.test and
# world6.test; coordinates as DB-IP gives them for these cities.
use strict;
use warnings;
use utf8;
use MaxMind::DB::Writer::Tree;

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

my %types = (city => 'map', subdivisions => ['array', 'map'], country => 'map', names => 'map',
             en => 'utf8_string', iso_code => 'utf8_string', location => 'map',
             latitude => 'double', longitude => 'double',
             autonomous_system_number => 'uint32', autonomous_system_organization => 'utf8_string');
my $tree = MaxMind::DB::Writer::Tree->new(
    ip_version => 6, record_size => 28, remove_reserved_networks => 0, merge_strategy => 'none',
    alias_ipv6_to_ipv4 => 1, languages => ['en'], database_type => 'tracert-location-World',
    description => { en => 'tracert-location export tests' },
    map_key_type_callback => sub { $types{ $_[0] } },
);
$tree->_set_build_epoch(1780666922);
for my $place (@places) {
    my ($network, $code, $country, $state, $city, $lat, $lon, $asn, $org) = @$place;
    $tree->insert_network($network, {
        city => { names => { en => $city } },
        subdivisions => [ { names => { en => $state } } ],
        country => { iso_code => $code, names => { en => $country } },
        location => { latitude => $lat, longitude => $lon },
        autonomous_system_number => $asn,
        autonomous_system_organization => $org,
    });
}
open my $fh, '>:raw', $out or die "cannot write $out: $!\n";
$tree->write_tree($fh);
close $fh or die "cannot write $out: $!\n";
