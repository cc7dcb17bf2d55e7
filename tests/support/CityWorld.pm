# Writes the tests' world files: the GeoIP2 City schema of the bundled world file with the AS
# fields in the same record, one record a network.
#   CityWorld::write(OUT, DESCRIPTION, PLACE...), each PLACE [network, country code, country,
#   state (may be empty), city, latitude, longitude, AS number, AS organisation]
package CityWorld;
use strict;
use warnings;
use MaxMind::DB::Writer::Tree;

my %types = (country => 'map', iso_code => 'utf8_string', names => 'map', en => 'utf8_string',
             subdivisions => ['array', 'map'], city => 'map', location => 'map',
             latitude => 'double', longitude => 'double',
             autonomous_system_number => 'uint32', autonomous_system_organization => 'utf8_string');

sub write {
    my ($out, $description, @places) = @_;
    my $tree = MaxMind::DB::Writer::Tree->new(
        ip_version => 6, record_size => 28, remove_reserved_networks => 0, merge_strategy => 'none',
        alias_ipv6_to_ipv4 => 1, languages => ['en'], database_type => 'tracert-location-World',
        description => { en => $description },
        map_key_type_callback => sub { $types{ $_[0] } },
    );
    # A fixed build time, so that the same places give the same bytes.
    $tree->_set_build_epoch(1780666922);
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
}

1;
