#!/usr/bin/python3
"""Generate src/core/calendar/lunar_tables.cpp, the three constant tables of the lunar calendar.

Run with the system interpreter (Debian packages python3-lunardate and python3-ephem):

    /usr/bin/python3 tools/gen_lunar_tables.py            # writes the .cpp next to lunar.cpp
    /usr/bin/python3 tools/gen_lunar_tables.py --check    # only compares with the committed file

Sources
  * Month lengths and leap months: the lunardate module (a published-calendar table for lunar years
    1900-2099).
  * Every month start is re-derived from the new moon (ephem) in Chinese civil time: UTC+8 from 1929,
    Beijing mean solar time (UTC+7:45:40) before.  Where lunardate disagrees and the new moon lies
    more than NEAR_MIDNIGHT from midnight, lunardate has a transcription error and astronomy wins;
    closer to midnight the published calendar is kept (older computations legitimately differ there).
  * Solar terms: the instants when the sun's apparent ecliptic longitude reaches a multiple of 15
    degrees (ephem), the day taken at UTC+8.

The generator then replays the lookup algorithms of lunar.cpp over every day and every lunar date of
the covered ranges and stops if an encoded table does not reproduce the month list, and it prints
where the reference rows below differ from the data, with the astronomical instants that decide it.
"""

import argparse
import datetime as dt
import math
import os
import sys

import ephem
import lunardate

FIRST_YEAR, LAST_YEAR = 1901, 2050          # Gregorian range of the year and solar-term tables
NY_FIRST, NY_LAST = 1936, 2030              # lunar years of the new-year table
NEAR_MIDNIGHT = dt.timedelta(minutes=15)
UTC8 = dt.timedelta(hours=8)
BEIJING_MEAN = dt.timedelta(hours=7, minutes=45, seconds=40)   # 116°25' E, civil time before 1929

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'src', 'core', 'calendar',
                   'lunar_tables.cpp')

TERM_NAMES = ['小寒', '大寒', '立春', '雨水', '惊蛰', '春分', '清明', '谷雨', '立夏', '小满', '芒种', '夏至',
              '小暑', '大暑', '立秋', '处暑', '白露', '秋分', '寒露', '霜降', '立冬', '小雪', '大雪', '冬至']

# Reference rows the tables are expected to reproduce (bytes 0-3 of a year; the 12 term bytes of a
# year; offset, leap month and month flags of a lunar year).
REF_YEAR_ROWS = {
    1901: (0x0B, 0x52, 0xBA, 0x00), 1984: (0x1D, 0xEC, 0x96, 0x0A), 2000: (0x19, 0xB2, 0x5B, 0x00),
    2001: (0x87, 0x6A, 0x57, 0x04), 2020: (0x87, 0xBA, 0x55, 0x04), 2023: (0x8A, 0xA6, 0xD5, 0x02),
    2033: (0x81, 0xA5, 0x75, 0x0B), 2050: (0x88, 0x2A, 0xD8, 0x03),
}
REF_TERM_ROWS = {
    1901: '96 B4 96 A6 97 97 78 79 79 69 78 77',
    2000: '96 B4 A5 B5 A6 A6 87 88 88 78 87 86',
    2020: '95 B4 A5 B4 A5 A6 97 87 87 78 87 86',
    2050: 'A5 C3 A5 B5 A6 A6 87 88 78 78 87 87',
}
REF_NEW_YEARS = {
    1936: (23, 3, '1 0 0 1 0 0 1 1 0 1 1 1 0'),
    2000: (35, 0, '1 1 0 0 1 0 0 1 0 1 1 0 1'),
    2020: (24, 4, '0 1 1 1 0 1 0 0 1 0 1 0 1'),
}


def civil_offset(instant_utc):
    return UTC8 if instant_utc.year >= 1929 else BEIJING_MEAN


def to_utc(d):
    return ephem.Date(d).datetime()


def fmt(t):
    return t.strftime('%Y-%m-%d %H:%M:%S')


# ---------------------------------------------------------------------------------------------
# Astronomy

def sun_longitude(t):
    sun = ephem.Sun()
    sun.compute(t)
    eq = ephem.Equatorial(sun.g_ra, sun.g_dec, epoch=t)     # apparent, equinox of date
    return math.degrees(ephem.Ecliptic(eq, epoch=t).lon)


def term_instant(term, year, month):
    """UTC instant of solar term 1..24 (term 2m-1 and 2m fall in Gregorian month m)."""
    target = (285 + 15 * (term - 1)) % 360
    guess = ephem.Date(dt.datetime(year, month, 6 if term % 2 else 21))
    lo, hi = ephem.Date(guess - 8), ephem.Date(guess + 8)

    def ahead(t):
        return (sun_longitude(t) - target + 180) % 360 - 180

    assert ahead(lo) < 0 < ahead(hi), (term, year, month)
    for _ in range(50):                                   # ~1 ms after 50 halvings of 16 days
        mid = ephem.Date((lo + hi) / 2)
        if ahead(mid) < 0:
            lo = mid
        else:
            hi = mid
    return to_utc((lo + hi) / 2)


def new_moons(first, last):
    """UTC instants of the new moons from `first` to `last` (dates)."""
    out = []
    t = ephem.Date(dt.datetime(first.year, first.month, first.day) - dt.timedelta(days=2))
    end = ephem.Date(dt.datetime(last.year, last.month, last.day))
    while True:
        t = ephem.next_new_moon(t)
        if t > end:
            return out
        out.append(to_utc(t))
        t = ephem.Date(t + 1)


# ---------------------------------------------------------------------------------------------
# Month list: (start date, month number, leap flag), consecutive, from lunardate then corrected

def lunardate_months(first, last):
    months = []
    d = first
    while d <= last:
        ld = lunardate.LunarDate.fromSolarDate(d.year, d.month, d.day)
        if ld.day == 1:
            months.append([d, ld.month, bool(ld.isLeapMonth)])
        d += dt.timedelta(days=1)
    return months


def corrected_months(notes):
    first, last = dt.date(1900, 11, 1), dt.date(2052, 8, 1)
    months = lunardate_months(first, last)
    moons = new_moons(first - dt.timedelta(days=31), last + dt.timedelta(days=31))
    for m in months:
        start = m[0]
        # the new moon nearest to the published start
        nm = min(moons, key=lambda t: abs((t + civil_offset(t)) - dt.datetime.combine(start, dt.time(12))))
        local = nm + civil_offset(nm)
        if local.date() == start:
            continue
        boundary = dt.datetime.combine(max(local.date(), start), dt.time())
        gap = abs(local - boundary)
        zone = 'UTC+8' if civil_offset(nm) == UTC8 else 'Beijing mean time'
        label = '%s%d' % ('leap ' if m[2] else '', m[1])
        if gap < NEAR_MIDNIGHT:
            notes.append('kept lunardate: month %s starts %s; new moon %s %s (%s from midnight)'
                         % (label, start, fmt(local), zone, gap))
        else:
            notes.append('corrected lunardate: month %s starts %s, not %s; new moon %s %s'
                         % (label, local.date(), start, fmt(local), zone))
            m[0] = local.date()
    # The rest of the checks need UTC+8 civil days for ICU-style comparisons only in the report.
    for a, b in zip(months, months[1:]):
        length = (b[0] - a[0]).days
        assert length in (29, 30), (a, b)
    return months


def check_leap_months(months, notes):
    """Every month containing a winter solstice is month 11 and no leap month holds a principal term."""
    principal = {}   # civil date -> term number, even terms only
    for year in range(1900, 2053):
        for gm in range(1, 13):
            t = term_instant(2 * gm, year, gm)
            principal[(t + civil_offset(t)).date()] = 2 * gm
    for a, b in zip(months, months[1:]):
        held = [term for day, term in principal.items() if a[0] <= day < b[0]]
        if 24 in held:
            assert a[1] == 11 and not a[2], ('winter solstice month', a)
        if a[2] and held:
            notes.append('leap month %d from %s holds principal term %s' % (a[1], a[0], held))


# ---------------------------------------------------------------------------------------------
# Encoding

def month_at(months, day):
    """Index into months of the month containing `day`."""
    lo, hi = 0, len(months) - 1
    while lo < hi:
        mid = (lo + hi + 1) // 2
        if months[mid][0] <= day:
            lo = mid
        else:
            hi = mid - 1
    return lo


def lengths(months):
    return [(b[0] - a[0]).days for a, b in zip(months, months[1:])] + [None]


def lunar_year_leap(months, lunar_year_start):
    """Leap month of the lunar year whose first month starts at months[lunar_year_start]."""
    i = lunar_year_start + 1
    while months[i][1] != 1 or months[i][2]:
        if months[i][2]:
            return months[i][1]
        i += 1
    return 0


def new_year_index(months, year):
    for i, m in enumerate(months):
        if m[0].year == year and m[1] == 1 and not m[2]:
            return i
    raise KeyError(year)


def build_year_table(months):
    lens = lengths(months)
    rows = []
    for year in range(FIRST_YEAR, LAST_YEAR + 1):
        jan1 = dt.date(year, 1, 1)
        i = month_at(months, jan1)
        num, leap = months[i][1], months[i][2]
        assert num in (11, 12), (year, months[i])
        day = (jan1 - months[i][0]).days + 1
        mask = 0
        for k in range(16):
            if lens[i + k] == 30:
                mask |= 1 << (15 - k)
        b3 = lunar_year_leap(months, new_year_index(months, year))
        rows.append((day | (0x80 if num == 12 else 0), mask >> 8, mask & 0xFF, b3))
    return rows


def build_term_table():
    table, instants = [], {}
    for year in range(FIRST_YEAR, LAST_YEAR + 1):
        for month in range(1, 13):
            days = []
            for term in (2 * month - 1, 2 * month):
                t = term_instant(term, year, month)
                local = t + UTC8
                assert (local.year, local.month) == (year, month), (year, term, local)
                instants[(year, term)] = local
                days.append(local.day)
            hi, lo = 15 - days[0], days[1] - 15
            assert 6 <= hi <= 12 and 3 <= lo <= 9, (year, month, days)
            table.append(hi << 4 | lo)
    return table, instants


def build_new_year_table(months):
    lens = lengths(months)
    records = []
    for year in range(NY_FIRST, NY_LAST + 1):
        i = new_year_index(months, year)
        offset = (months[i][0] - dt.date(year, 1, 1)).days
        leap = lunar_year_leap(months, i)
        count = 13 if leap else 12
        flags = [1 if lens[i + k] == 30 else 0 for k in range(count)] + [0] * (13 - count)
        assert months[i + count][1] == 1 and not months[i + count][2], (year, 'month count')
        records.append((offset, leap, flags, sum(lens[i:i + count]), count))
    return records


# ---------------------------------------------------------------------------------------------
# Replays of the lookup algorithms, checked against the month list

DAYS_BEFORE = [0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365, 396]


def is_leap_year(y):
    return y % 4 == 0 and (y % 100 != 0 or y % 400 == 0)


def days_before(y, m):
    return DAYS_BEFORE[m - 1] + (1 if is_leap_year(y) and m > 2 else 0)


def replay_code(rows, date, carry):
    b0, b1, b2, b3 = rows[date.year - FIRST_YEAR]
    m = [12 if b0 & 0x80 else 11]
    for _ in range(16):
        m.append(-b3 if m[-1] == b3 else (abs(m[-1]) % 12) + 1)
    mask = b1 << 8 | b2
    lens = [30 if mask >> (15 - i) & 1 else 29 for i in range(16)]
    o = b0 & 0x7F
    n = days_before(date.year, date.month) + date.day - 1
    if n <= lens[0] - o:
        month, day = (-m[0] if carry[date.year] else m[0]), o + n
    else:
        acc, k = lens[0] - o, 1
        while n > acc + lens[k]:
            acc += lens[k]
            k += 1
        month, day = m[k], n - acc
    return month * 100 + day if month > 0 else month * 100 - day


def verify_year_table(rows, months):
    carry = {FIRST_YEAR: False}
    d = dt.date(FIRST_YEAR, 1, 1)
    while d.year <= LAST_YEAR:
        code = replay_code(rows, d, carry)
        if d.month == 12 and d.day == 31:
            carry[d.year + 1] = code < 0
        i = month_at(months, d)
        want = months[i][1] * 100 + (d - months[i][0]).days + 1
        want = -want if months[i][2] else want
        assert code == want, (d, code, want)
        d += dt.timedelta(days=1)
    return [y for y, c in carry.items() if c]


def verify_new_year_table(records, months):
    lens = lengths(months)
    for year in range(NY_FIRST, NY_LAST + 1):
        offset, leap, flags, _, _ = records[year - NY_FIRST]
        i = new_year_index(months, year)
        for month in range(1, 13):
            p = month - 1 + (1 if leap and leap < month else 0)
            assert months[i + p][1] == month and not months[i + p][2]
            for day in range(1, 31):
                if day > 29 + flags[p]:
                    assert day > lens[i + p]
                    continue
                n = offset + sum(29 + f for f in flags[:p]) + day
                table = [x + (1 if is_leap_year(year) and k >= 2 else 0) for k, x in enumerate(DAYS_BEFORE)]
                j = max(k for k in range(14) if table[k] < n)
                got = (dt.date(year, j + 1, n - table[j]) if j <= 11
                       else dt.date(year + 1, j - 11, n - table[j]))
                assert got == months[i + p][0] + dt.timedelta(days=day - 1), (year, month, day, got)


# ---------------------------------------------------------------------------------------------
# Differences from the reference rows, explained by the instants that decide them

def explain_year_rows(rows, months, report):
    moons = new_moons(dt.date(1900, 11, 1), dt.date(2052, 9, 1))
    for year, ref in sorted(REF_YEAR_ROWS.items()):
        got = rows[year - FIRST_YEAR]
        if tuple(got) == ref:
            continue
        report.append('%d: bytes %s, reference %s' % (year, ' '.join('%02X' % b for b in got),
                                                     ' '.join('%02X' % b for b in ref)))
        mask_got, mask_ref = got[1] << 8 | got[2], ref[1] << 8 | ref[2]
        start = month_at(months, dt.date(year, 1, 1))
        for k in range(16):
            bit = 1 << (15 - k)
            if (mask_got ^ mask_ref) & bit:
                a, b = months[start + k], months[start + k + 1]
                nm = min(moons, key=lambda t: abs((t + UTC8).date() - b[0]))
                report.append('  month %s%d starting %s: %d days here, %d in the reference; '
                              'the next month starts %s (new moon %s UTC+8)%s'
                              % ('leap ' if a[2] else '', a[1], a[0], (b[0] - a[0]).days,
                                 59 - (b[0] - a[0]).days, b[0], fmt(nm + UTC8),
                                 '; never read for a day of %d' % year if b[0].year > year else ''))
        if got[0] != ref[0] or got[3] != ref[3]:
            report.append('  bytes 0/3 differ')


def explain_term_rows(table, instants, report):
    for year, ref in sorted(REF_TERM_ROWS.items()):
        ref_bytes = [int(x, 16) for x in ref.split()]
        got = table[(year - FIRST_YEAR) * 12:(year - FIRST_YEAR + 1) * 12]
        for month, (g, r) in enumerate(zip(got, ref_bytes), start=1):
            if g == r:
                continue
            report.append('%d-%02d: term byte %02X, reference %02X' % (year, month, g, r))
            for term, gd, rd in ((2 * month - 1, 15 - (g >> 4), 15 - (r >> 4)),
                                 (2 * month, 15 + (g & 15), 15 + (r & 15))):
                if gd != rd:
                    report.append('  %s (term %d): day %d here, %d in the reference; instant %s UTC+8'
                                  % (TERM_NAMES[term - 1], term, gd, rd, fmt(instants[(year, term)])))


def explain_new_years(records, report):
    for year, (offset, leap, flags) in sorted(REF_NEW_YEARS.items()):
        got = records[year - NY_FIRST]
        want_flags = [int(x) for x in flags.split()]
        count = 13 if leap else 12
        if (got[0], got[1], got[2][:count]) != (offset, leap, want_flags[:count]):
            report.append('new year %d: %s, reference %s' % (year, got[:3], (offset, leap, want_flags)))


# ---------------------------------------------------------------------------------------------
# Output

def render(rows, terms, records):
    out = []
    w = out.append
    w('// Generated by tools/gen_lunar_tables.py from python3-lunardate %s (month lengths and leap months)'
      % getattr(lunardate, '__version__', '?'))
    w('// and python3-ephem %s (new moons, solar terms at UTC+8). Do not edit; run the generator.' % ephem.__version__)
    w('')
    w('#include "calendar/lunar_tables.h"')
    w('')
    w('namespace velora::lunar_tables {')
    w('')
    w('// Per Gregorian year from %d: day of 1 January and whether its month is the 12th (bit 7),' % FIRST_YEAR)
    w('// 16 month-length bits from that month on (byte 1 high), leap month of the lunar year begun.')
    w('const std::uint8_t kLunarYearTable[kYearCount][4] = {')
    for year, r in zip(range(FIRST_YEAR, LAST_YEAR + 1), rows):
        w('    {0x%02X, 0x%02X, 0x%02X, 0x%02X},  // %d' % (*r, year))
    w('};')
    w('')
    w('// Per Gregorian month from %d-01: (15 - day of first term) << 4 | (day of second term - 15).'
      % FIRST_YEAR)
    w('const std::uint8_t kSolarTermTable[kYearCount * 12] = {')
    for year in range(FIRST_YEAR, LAST_YEAR + 1):
        i = (year - FIRST_YEAR) * 12
        w('    ' + ', '.join('0x%02X' % b for b in terms[i:i + 12]) + ',  // %d' % year)
    w('};')
    w('')
    w('// Per lunar year from %d: days from 1 January to new year, leap month, month lengths (1 = 30 days)' % NY_FIRST)
    w('// in order with the leap month in place, then the days in the lunar year and its month count.')
    w('const LunarNewYearRecord kLunarNewYearTable[kNewYearCount] = {')
    for year, (offset, leap, flags, days, count) in zip(range(NY_FIRST, NY_LAST + 1), records):
        w('    {%d, %d, {%s}, %d, %d},  // %d' % (offset, leap, ', '.join(str(f) for f in flags), days, count, year))
    w('};')
    w('')
    w('}  // namespace velora::lunar_tables')
    return '\n'.join(out) + '\n'


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument('--check', action='store_true', help='compare with the committed file, write nothing')
    ap.add_argument('--output', default=OUT)
    args = ap.parse_args()

    notes, report = [], []
    months = corrected_months(notes)
    check_leap_months(months, notes)
    rows = build_year_table(months)
    carried = verify_year_table(rows, months)
    terms, instants = build_term_table()
    records = build_new_year_table(months)
    verify_new_year_table(records, months)
    explain_year_rows(rows, months, report)
    explain_term_rows(terms, instants, report)
    explain_new_years(records, report)

    print('month data:')
    for n in notes:
        print('  ' + n)
    print('1 January inside a leap month in: %s' % (', '.join(map(str, carried)) or 'none'))
    print('differences from the reference rows:' if report else 'all reference rows reproduced')
    for r in report:
        print('  ' + r)

    text = render(rows, terms, records)
    if args.check:
        with open(args.output, encoding='utf-8') as f:
            same = f.read() == text
        print('committed tables are %s' % ('up to date' if same else 'OUT OF DATE'))
        return 0 if same else 1
    with open(args.output, 'w', encoding='utf-8') as f:
        f.write(text)
    print('wrote %s' % os.path.normpath(args.output))
    return 0


if __name__ == '__main__':
    sys.exit(main())
