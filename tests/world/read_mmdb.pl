#!/usr/bin/perl
# Looks addresses up in a MaxMind DB file with MaxMind's own Perl reader, to check our writer
# against a reader that shares no code with libmaxminddb: read_mmdb.pl FILE ADDRESS...
# Prints per address: address, id, city (en), country (de), AS number, latitude; "-" for none.
use strict;
use warnings;
use MaxMind::DB::Reader;

my ($file, @addresses) = @ARGV;
die "usage: read_mmdb.pl FILE ADDRESS...\n" unless $file;
binmode STDOUT, ':encoding(UTF-8)';
my $reader = MaxMind::DB::Reader->new(file => $file);
my $m = $reader->metadata;
print join("\t", 'metadata', $m->database_type, $m->ip_version, $m->record_size,
           $m->node_count, $m->build_epoch, join(',', @{$m->languages})), "\n";
for my $address (@addresses) {
    my $r = $reader->record_for_address($address);
    if (!defined $r) {
        print "$address\t-\n";
        next;
    }
    my $value = sub { my $v = shift; defined $v ? $v : '-' };
    print join("\t", $address, $value->($r->{id}), $value->($r->{city}{names}{en}),
               $value->($r->{country}{names}{de}), $value->($r->{autonomous_system_number}),
               $value->($r->{location}{latitude})), "\n";
}
