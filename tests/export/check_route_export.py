#!/usr/bin/env python3
"""Reads the terminal program's JSON and CSV route documents back with Python's own parsers and
checks them against the fake traces they came from: check_route_export.py CASE FILE."""
import csv
import io
import json
import sys

CSV_HEADER = ['hop', 'address', 'rtt1_ms', 'rtt2_ms', 'rtt3_ms', 'location', 'city', 'state',
              'country_code', 'country', 'latitude', 'longitude', 'as_number', 'as_organisation',
              'doubt', 'doubt_within_km', 'doubt_of_hop']

# route.test: hop -> (address, rtt, city, AS number); hops 8 to 11 are doubted.
ROUTE = {
    1: ('192.168.1.1', [0.5, 0.5, 0.5], None, None),
    2: ('10.10.0.1', [1, 1, 1], None, None),
    3: ('61.148.143.1', [4, 4, 5], 'Beijing', 4808),
    4: ('123.126.0.1', [5, 6, 5], 'Beijing', 4808),
    5: (None, [None, None, None], None, None),
    6: ('219.158.3.1', [30, 31, 30], 'Beijing', 4837),
    7: ('219.158.97.30', [38, 37, 38], 'Guangzhou', 4837),
    8: ('72.14.215.85', [45, 44, 46], 'Mountain View', 15169),
    9: ('142.250.1.1', [45, 45, 45], 'Mountain View', 15169),
    10: ('108.170.1.1', [46, 44, 44], 'Mountain View', 15169),
    11: ('8.8.8.8', [45, 44, 44], 'Mountain View', 15169),
}
DOUBTED = {8, 9, 10, 11}
HOP8_REASON = ('Mountain View is 9,550 km from hop 3 (Beijing): answering in 44 ms and 4 ms they '
               'can be at most 5,200 km apart. It can be within 5,200 km of hop 3 (Beijing).')
# The tightest bound of each doubted hop of route.test: 4,600 km (44 ms) or 4,700 km (45 ms)
# beside hop 3's 600 km.
BOUNDS = {8: (5200, 3), 9: (5300, 3), 10: (5200, 3), 11: (5200, 3)}

# johannesburg.test: hop -> (address, city, doubt: (within_km, of_hop) or None).
JOHANNESBURG = {
    1: ('192.168.1.1', None, None),
    2: ('196.25.1.1', 'Johannesburg', None),
    3: ('203.50.2.1', 'Sydney', (1900, 2)),
    4: (None, None, None),
    5: ('195.66.224.1', 'London', None),
    6: ('210.173.160.1', 'Tokyo', None),
    7: ('1.1.1.1', 'Sydney', (2100, 2)),
}
JOHANNESBURG_REASONS = {
    3: ('Sydney is 11,040 km from hop 2 (Johannesburg): answering in 12 ms and 3 ms they can be '
        'at most 1,900 km apart. It can be within 1,900 km of hop 2 (Johannesburg).'),
    7: ('Sydney is 11,040 km from hop 2 (Johannesburg): answering in 14 ms and 3 ms they can be '
        'at most 2,100 km apart. It can be within 2,100 km of hop 2 (Johannesburg).'),
}

# world6.test: hop -> (address, city); the anycast target, answering from Europe, is doubted.
ROUTE6 = {
    1: ('fe80::1', None),
    2: ('2a00:1450:4001:80b::200e', 'Frankfurt am Main'),
    3: ('2001:67c:2e8:22::c100:68b', 'Amsterdam'),
    4: ('2001:4860:4860::8888', 'Mountain View'),
}


def fail(message):
    print('FAILED: ' + message, file=sys.stderr)
    sys.exit(1)


def expect(condition, message):
    if not condition:
        fail(message)


def check_json_route(document, hops_expected, completed, stopped):
    expect(set(document) == {'target', 'completed', 'stopped', 'start', 'hops'},
           f'keys {sorted(document)}')
    # Hop 3 at 4 ms is the fastest located hop of both the whole and the stopped route.
    expect(document['start'] == {'within_km': 600, 'of_hop': 3}, f"start {document['start']}")
    expect(document['completed'] is completed, f"completed is {document['completed']}")
    expect(document['stopped'] is stopped, f"stopped is {document['stopped']}")
    hops = document['hops']
    expect([h['hop'] for h in hops] == list(range(1, hops_expected + 1)),
           f"hops {[h['hop'] for h in hops]}")
    for h in hops:
        expect(set(h) == {'hop', 'address', 'rtt_ms', 'location', 'place', 'as', 'doubt'},
               f'hop keys {sorted(h)}')
        address, rtt, city, asn = ROUTE[h['hop']]
        expect(h['address'] == address, f"hop {h['hop']} address {h['address']}")
        expect(h['rtt_ms'] == rtt, f"hop {h['hop']} rtt {h['rtt_ms']}")
        expect(isinstance(h['location'], str), f"hop {h['hop']} location {h['location']!r}")
        if city is None:
            expect(h['place'] is None and h['as'] is None, f"hop {h['hop']} has a place")
        else:
            place = h['place']
            expect(place is not None and place['city'] == city, f"hop {h['hop']} place {place}")
            expect(set(place) == {'city', 'state', 'country', 'country_code', 'latitude',
                                  'longitude'}, f'place keys {sorted(place)}')
            expect(isinstance(place['latitude'], float), f"latitude {place['latitude']!r}")
            expect(h['as'] is not None and h['as']['number'] == asn, f"hop {h['hop']} as {h['as']}")
        if h['hop'] in DOUBTED:
            doubt = h['doubt']
            expect(doubt is not None, f"hop {h['hop']} is not doubted")
            expect(3 in doubt['conflicts_with'] and 7 in doubt['conflicts_with'],
                   f"hop {h['hop']} conflicts with {doubt['conflicts_with']}")
            expect(all(n < 8 for n in doubt['conflicts_with']), 'a doubted hop conflicts with another')
            expect(set(doubt) == {'reason', 'conflicts_with', 'within_km', 'of_hop'},
                   f'doubt keys {sorted(doubt)}')
            expect((doubt['within_km'], doubt['of_hop']) == BOUNDS[h['hop']],
                   f"hop {h['hop']} bound {doubt['within_km']} km of hop {doubt['of_hop']}")
        else:
            expect(h['doubt'] is None, f"hop {h['hop']} is doubted: {h['doubt']}")
    if hops_expected >= 8:
        expect(hops[7]['place']['latitude'] == 37.4225, 'latitude of hop 8')
        expect(hops[7]['place']['country_code'] == 'US', 'country code of hop 8')
        expect(hops[7]['doubt']['reason'] == HOP8_REASON, f"reason {hops[7]['doubt']['reason']}")
        expect(hops[6]['as']['organisation'] == 'China Unicom, "CNC" Backbone', 'organisation')


def check_csv_route(rows, hops_expected):
    expect(rows[0] == CSV_HEADER, f'header {rows[0]}')
    body = rows[1:]
    expect(len(body) == hops_expected, f'{len(body)} rows')
    for row in body:
        expect(len(row) == len(CSV_HEADER), f'row of {len(row)} fields: {row}')
        hop = int(row[0])
        address, rtt, city, asn = ROUTE[hop]
        expect(row[1] == (address or ''), f'hop {hop} address {row[1]}')
        expect([float(v) if v else None for v in row[2:5]] == rtt, f'hop {hop} rtt {row[2:5]}')
        expect(row[6] == (city or ''), f'hop {hop} city {row[6]}')
        expect(row[12] == (str(asn) if asn else ''), f'hop {hop} AS {row[12]}')
        expect(bool(row[14]) == (hop in DOUBTED), f'hop {hop} doubt {row[14]!r}')
        bound = [str(v) for v in BOUNDS[hop]] if hop in DOUBTED else ['', '']
        expect(row[15:17] == bound, f'hop {hop} bound {row[15:17]}')
    expect(body[6][13] == 'China Unicom, "CNC" Backbone', f'organisation {body[6][13]!r}')
    expect(body[7][14] == HOP8_REASON, f'reason {body[7][14]!r}')
    expect(float(body[7][10]) == 37.4225 and float(body[7][11]) == -122.085, 'coordinates')


def check_ipv6(document=None, rows=None):
    if document is not None:
        expect(document['completed'] is True and document['stopped'] is False, 'flags')
        expect(len(document['hops']) == 4, f"{len(document['hops'])} hops")
        for h in document['hops']:
            address, city = ROUTE6[h['hop']]
            expect(h['address'] == address, f"address {h['address']}")
            expect((h['place'] or {}).get('city') == city, f"hop {h['hop']} place {h['place']}")
            if h['hop'] == 4:
                expect(h['doubt'] is not None and h['doubt']['conflicts_with'] == [2, 3],
                       f"anycast doubt {h['doubt']}")
            else:
                expect(h['doubt'] is None, f"hop {h['hop']} doubted")
        expect(document['hops'][2]['as']['organisation'] ==
               'R\u00e9seaux IP Europ\u00e9ens Network Coordination Centre', 'UTF-8 organisation')
    else:
        expect(rows[0] == CSV_HEADER and len(rows) == 5, f'{len(rows)} rows')
        for row in rows[1:]:
            address, city = ROUTE6[int(row[0])]
            expect(row[1] == address and row[6] == (city or ''), f'row {row}')
            expect(bool(row[14]) == (row[0] == '4'), f'doubt of row {row}')
            expect(bool(row[15]) == bool(row[16]) == (row[0] == '4'), f'bound of row {row}')


def check_johannesburg(document=None, rows=None):
    if document is not None:
        expect(document['target'] == 'johannesburg.test', f"target {document['target']}")
        expect(document['start'] == {'within_km': 500, 'of_hop': 2}, f"start {document['start']}")
        expect([h['hop'] for h in document['hops']] == list(JOHANNESBURG), 'hop numbers')
        for h in document['hops']:
            address, city, bound = JOHANNESBURG[h['hop']]
            expect(h['address'] == address, f"hop {h['hop']} address {h['address']}")
            expect((h['place'] or {}).get('city') == city, f"hop {h['hop']} place {h['place']}")
            if bound is None:
                expect(h['doubt'] is None, f"hop {h['hop']} doubted: {h['doubt']}")
                continue
            doubt = h['doubt']
            expect(doubt is not None, f"hop {h['hop']} is not doubted")
            expect((doubt['within_km'], doubt['of_hop']) == bound, f"hop {h['hop']} doubt {doubt}")
            expect(doubt['reason'] == JOHANNESBURG_REASONS[h['hop']], f"reason {doubt['reason']}")
            expect(doubt['conflicts_with'] == [2, 5], f"conflicts {doubt['conflicts_with']}")
    else:
        expect(rows[0] == CSV_HEADER and len(rows) == 1 + len(JOHANNESBURG), f'{len(rows)} rows')
        for row in rows[1:]:
            hop = int(row[0])
            address, city, bound = JOHANNESBURG[hop]
            expect(row[1] == (address or '') and row[6] == (city or ''), f'row {row}')
            if bound is None:
                expect(row[14:17] == ['', '', ''], f'hop {hop} doubted: {row[14:17]}')
            else:
                expect(row[14] == JOHANNESBURG_REASONS[hop], f'hop {hop} reason {row[14]!r}')
                expect((int(row[15]), int(row[16])) == bound, f'hop {hop} bound {row[15:17]}')


def main():
    case, path = sys.argv[1], sys.argv[2]
    with open(path, 'rb') as f:
        data = f.read()
    # Strictly UTF-8, and nothing but the document: any other output would break the parse.
    content = data.decode('utf-8')
    if case.startswith('csv'):
        expect(data.endswith(b'\r\n'), 'CSV rows end in CR LF')
        rows = list(csv.reader(io.StringIO(content, newline=''), strict=True))
        if case == 'csv-completed':
            check_csv_route(rows, 11)
        elif case == 'csv-johannesburg':
            check_johannesburg(rows=rows)
        else:
            check_ipv6(rows=rows)
        return
    document = json.loads(content)
    if case == 'json-completed':
        expect(document['target'] == 'route.test', f"target {document['target']}")
        check_json_route(document, 11, completed=True, stopped=False)
    elif case == 'json-stopped':
        check_json_route(document, 9, completed=False, stopped=True)
    elif case == 'json-ipv6':
        check_ipv6(document=document)
    elif case == 'json-johannesburg':
        check_johannesburg(document=document)
    else:
        fail('unknown case ' + case)


main()
