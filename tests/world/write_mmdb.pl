#!/usr/bin/perl
# Writes the tests' small MaxMind DB files: write_mmdb.pl flat|nested|asn|budget|ipv6|world|city OUT.mmdb
# flat: DB-IP's lite schema; nested: the GeoIP2 City schema with names in two languages; asn: the
# ASN schema; budget: many small cities in one state, more than a lowered limit holds; ipv6: the
# lite schema's IPv6 networks, beside IPv4 ones that the companion must leave out; world: the
# GeoIP2 City schema as the bundled world file has it (names in English, German and Chinese,
# coordinates, the AS in the same record), IPv4 and IPv6; city: the same places without the AS.
use strict;
use warnings;
use utf8;
use MaxMind::DB::Writer::Tree;

my ($schema, $out) = @ARGV;
die "usage: write_mmdb.pl flat|nested|asn|budget|ipv6|world|city OUT.mmdb\n" unless $schema && $out;

# The places: network, country, state, city ('' where the source names none).
my @places = (
    ['8.0.0.0/8',        'US', 'Virginia',      'Ashburn'],
    ['8.8.4.0/24',       'US', 'California',    'Mountain View'],   # nested in the /8
    ['8.8.8.0/24',       'US', 'California',    'Mountain View'],
    ['9.9.9.0/24',       'CH', 'Zurich',        "Z\x{fc}rich"],
    ['41.0.0.0/16',      'CI', 'Abidjan',       ''],                 # no city
    ['41.1.0.0/16',      'CI', '',              ''],                 # no state either
    ['192.168.0.0/16',   'AU', 'Queensland',    'Brisbane'],         # a special range, mislabelled
    ['193.0.14.0/23',    'NL', 'North Holland', 'Amsterdam'],
    ['200.0.0.0/16',     'BR', "S\x{e3}o Paulo", "S\x{e3}o Paulo"],
    ['202.12.27.0/24',   'JP', 'Kanagawa',      'Fujisawa'],
    ['2001:db8::/32',    'DE', 'Berlin',        'Berlin'],           # IPv6: not read
);

my %names_de = ('Mountain View' => 'Mountain View', 'California' => 'Kalifornien',
                'Amsterdam' => 'Amsterdam', 'North Holland' => 'Nordholland',
                "Z\x{fc}rich" => "Z\x{fc}rich", 'Zurich' => "Z\x{fc}rich");

my %types;
my %arguments = (ip_version => 6, record_size => 24, remove_reserved_networks => 0,
                 merge_strategy => 'none', languages => ['en', 'de']);
if ($schema eq 'flat' || $schema eq 'budget' || $schema eq 'ipv6') {
    %types = (country_code => 'utf8_string', state1 => 'utf8_string', state2 => 'utf8_string',
              city => 'utf8_string', latitude => 'double', longitude => 'double');
    $arguments{database_type} = 'DBIP-City-Lite';
} elsif ($schema eq 'nested') {
    %types = (country => 'map', registered_country => 'map', iso_code => 'utf8_string',
              names => 'map', en => 'utf8_string', de => 'utf8_string',
              subdivisions => ['array', 'map'], city => 'map');
    $arguments{database_type} = 'GeoLite2-City';
    $arguments{alias_ipv6_to_ipv4} = 1;
} elsif ($schema eq 'world' || $schema eq 'city') {
    %types = (country => 'map', iso_code => 'utf8_string', names => 'map', en => 'utf8_string',
              de => 'utf8_string', 'zh-CN' => 'utf8_string', subdivisions => ['array', 'map'],
              city => 'map', location => 'map', latitude => 'double', longitude => 'double',
              autonomous_system_number => 'uint32', autonomous_system_organization => 'utf8_string');
    $arguments{database_type} = $schema eq 'world' ? 'tracert-location-World' : 'GeoLite2-City';
    $arguments{languages} = ['en', 'de', 'zh-CN'];
    $arguments{alias_ipv6_to_ipv4} = 1;
} elsif ($schema eq 'asn') {
    %types = (autonomous_system_number => 'uint32', autonomous_system_organization => 'utf8_string');
    $arguments{database_type} = 'GeoLite2-ASN';
    $arguments{ip_version} = 4;
} else {
    die "unknown schema $schema\n";
}
my $tree = MaxMind::DB::Writer::Tree->new(
    %arguments,
    description => { en => "tracert-location tests, $schema" },
    map_key_type_callback => sub { $types{ $_[0] } },
);
$tree->_set_build_epoch(1780666922);  # 2026-06-05 13:42:02 UTC

sub names { my ($name) = @_; return { en => $name, ($names_de{$name} ? (de => $names_de{$name}) : ()) } }

if ($schema eq 'flat') {
    for my $place (@places) {
        my ($network, $country, $state, $city) = @$place;
        $tree->insert_network($network, { country_code => $country, state1 => $state,
                                          state2 => '', city => $city,
                                          latitude => 1.5, longitude => 2.5 });
    }
} elsif ($schema eq 'nested') {
    for my $place (@places) {
        my ($network, $country, $state, $city) = @$place;
        my %record = (country => { iso_code => $country });
        $record{subdivisions} = [ { names => names($state) } ] if $state ne '';
        $record{city} = { names => names($city) } if $city ne '';
        $tree->insert_network($network, \%record);
    }
    # Placed in no country, registered in one.
    $tree->insert_network('45.1.0.0/16', { registered_country => { iso_code => 'SC' } });
} elsif ($schema eq 'world' || $schema eq 'city') {
    my $us = { en => 'United States', de => 'Vereinigte Staaten', 'zh-CN' => "\x{7f8e}\x{56fd}" };
    my $california = { en => 'California', de => 'Kalifornien',
                       'zh-CN' => "\x{52a0}\x{5229}\x{798f}\x{5c3c}\x{4e9a}\x{5dde}" };
    # network, country code, country, state, city (names by language), latitude, longitude, AS
    my @world = (
        ['8.8.8.0/24', 'US', $us, $california, { en => 'Mountain View' },   # no German city name
         37.4225, -122.085, 15169, 'Google LLC'],
        ['61.148.143.0/24', 'CN', { en => 'China', de => 'China', 'zh-CN' => "\x{4e2d}\x{56fd}" },
         { en => 'Beijing', 'zh-CN' => "\x{5317}\x{4eac}\x{5e02}" },
         { en => 'Beijing', 'zh-CN' => "\x{5317}\x{4eac}" }, 39.9236, 116.36, 4808, 'China Unicom'],
        ['193.0.14.0/23', 'NL', { en => 'Netherlands', de => 'Niederlande' },
         { en => 'North Holland', de => 'Nordholland' }, { en => 'Amsterdam' }, 52.3759, 4.8975,
         25152, 'RIPE NCC'],
        ['9.9.9.0/24', 'CH', { en => 'Switzerland', de => 'Schweiz' }, { en => 'Zurich' },
         { en => "Z\x{fc}rich" }, 47.3769, 8.5417, 19281, 'Quad9'],
        ['41.1.0.0/16', 'CI', { en => "C\x{f4}te d'Ivoire" }, undef, undef, undef, undef, undef, undef],
        ['45.0.0.0/16', undef, undef, undef, undef, undef, undef, 64500, 'Nowhere Networks'],
        ['192.168.0.0/16', 'AU', { en => 'Australia' }, { en => 'Queensland' }, { en => 'Brisbane' },
         -27.47, 153.02, 1221, 'Telstra'],                                # a special range
        ['2001:4860::/32', 'US', $us, $california, { en => 'Mountain View' }, 37.4225, -122.085,
         15169, 'Google LLC'],
        ['2001:db8::/32', 'DE', { en => 'Germany' }, { en => 'Berlin' }, { en => 'Berlin' },
         52.52, 13.4, 3320, 'Deutsche Telekom AG'],                       # documentation
        ['2001:67c:2e8::/48', 'NL', { en => 'Netherlands', de => 'Niederlande' },
         { en => 'North Holland', de => 'Nordholland' }, { en => 'Amsterdam' }, 52.3759, 4.8975,
         3333, 'RIPE NCC'],
        ['2a00:1450::/29', 'CH', { en => 'Switzerland', de => 'Schweiz' }, { en => 'Zurich' },
         { en => "Z\x{fc}rich" }, 47.3769, 8.5417, undef, undef],          # no AS
    );
    for my $place (@world) {
        my ($network, $code, $country, $state, $city, $latitude, $longitude, $asn, $org) = @$place;
        my %record;
        $record{country} = { iso_code => $code, names => $country } if defined $code;
        $record{subdivisions} = [ { names => $state } ] if $state;
        $record{city} = { names => $city } if $city;
        $record{location} = { latitude => $latitude, longitude => $longitude } if defined $latitude;
        if (defined $asn && $schema eq 'world') {
            $record{autonomous_system_number} = $asn;
            $record{autonomous_system_organization} = $org;
        }
        $tree->insert_network($network, \%record) if %record;
    }
} elsif ($schema eq 'asn') {
    my @systems = (
        ['8.0.0.0/13', 3356, 'Level 3 Parent, LLC'],
        ['8.8.4.0/24', 15169, 'Google LLC'],
        ['8.8.8.0/24', 15169, 'Google LLC'],
        ['9.9.9.0/24', 19281, 'Quad9'],
        ['45.0.0.0/16', 64500, 'Nowhere Networks'],  # no city record
        ['193.0.14.0/23', 25152, 'RIPE NCC'],
        ['202.12.27.0/24', 7500, 'WIDE Project'],
    );
    $tree->insert_network($_->[0], { autonomous_system_number => $_->[1],
                                     autonomous_system_organization => $_->[2] }) for @systems;
} elsif ($schema eq 'ipv6') {
    my @networks = (
        ['2001:4860::/32',      'US', 'California', 'Mountain View'],
        ['2001:4860:4860::/48', 'US', 'Virginia',   'Ashburn'],        # nested in the /32
        ['2001:db8:1::/48',     'DE', 'Berlin',     'Berlin'],         # documentation: overlaid
        ['2a00:1450::/29',      'CH', 'Zurich',     "Z\x{fc}rich"],
        ['2c0f:f000::/20',      'CI', 'Abidjan',    ''],               # no city
        ['fd00::/8',            'AU', 'Queensland', 'Brisbane'],       # unique local: overlaid
        ['ffff::/16',           'US', 'Nowhere',    'Top'],            # the last address
        ['8.8.8.0/24',          'US', 'California', 'Mountain View'],  # IPv4, in ::/96
        ['::ffff:9.9.9.0/120',  'CH', 'Zurich',     "Z\x{fc}rich"],   # IPv4-mapped
    );
    for my $network (@networks) {
        my ($prefix, $country, $state, $city) = @$network;
        $tree->insert_network($prefix, { country_code => $country, state1 => $state,
                                         state2 => '', city => $city });
    }
} else {
    # 64 cities of 256 addresses in one state, then 4 large cities of 65,536 in another.
    for my $k (0 .. 63) {
        $tree->insert_network("60.0.$k.0/24", { country_code => 'JP', state1 => 'Tokyo',
                                                state2 => '', city => "Small town number $k" });
    }
    for my $k (0 .. 3) {
        $tree->insert_network("61.$k.0.0/16", { country_code => 'JP', state1 => 'Osaka',
                                                state2 => '', city => "City $k" });
    }
}
open my $fh, '>:raw', $out or die "cannot write $out: $!\n";
$tree->write_tree($fh);
close $fh or die "cannot write $out: $!\n";
