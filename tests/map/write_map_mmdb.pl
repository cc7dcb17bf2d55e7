#!/usr/bin/perl
# Writes the route map tests' world file: the GeoIP2 City schema of the bundled world file, with
# the places of a route through Asia, one through the Americas, and the public route from Beijing
# to Mountain View whose last hops the distance check doubts (coordinates as DB-IP gives them).
# usage: write_map_mmdb.pl OUT.mmdb
use strict;
use warnings;
use utf8;
use MaxMind::DB::Writer::Tree;

my ($out) = @ARGV;
die "usage: write_map_mmdb.pl OUT.mmdb\n" unless $out;

my %types = (country => 'map', iso_code => 'utf8_string', names => 'map', en => 'utf8_string',
             subdivisions => ['array', 'map'], city => 'map', location => 'map',
             latitude => 'double', longitude => 'double',
             autonomous_system_number => 'uint32', autonomous_system_organization => 'utf8_string');
my $tree = MaxMind::DB::Writer::Tree->new(
    ip_version => 6, record_size => 28, remove_reserved_networks => 0, merge_strategy => 'none',
    alias_ipv6_to_ipv4 => 1, languages => ['en'], database_type => 'tracert-location-World',
    description => { en => 'tracert-location route map tests' },
    map_key_type_callback => sub { $types{ $_[0] } },
);
$tree->_set_build_epoch(1780666922);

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
for my $place (@places) {
    my ($network, $code, $country, $state, $city, $lat, $lon, $asn, $org) = @$place;
    my %record = (country => { iso_code => $code, names => { en => $country } },
                  city => { names => { en => $city } },
                  location => { latitude => $lat, longitude => $lon },
                  autonomous_system_number => $asn, autonomous_system_organization => $org);
    $record{subdivisions} = [ { names => { en => $state } } ] if $state;
    $tree->insert_network($network, \%record);
}
open my $fh, '>:raw', $out or die "cannot write $out: $!\n";
$tree->write_tree($fh);
close $fh or die "cannot write $out: $!\n";
