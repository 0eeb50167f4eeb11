# Shared by the benchmarks: make_directory DB LISTINGS writes a directory database of LISTINGS
# realistic listings into the new file DB, in one transaction.

# shellcheck source=../../tests/support/listing_table.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../tests/support/listing_table.sh"

make_directory() {
    # Listings built from word lists by a hash of the row number: varied names, addresses, phone
    # numbers, descriptions of 100 to 400 characters, keywords; some fields without value.
    new_directory "$1" <<SQL
BEGIN;
WITH RECURSIVE
  n(i, h) AS (SELECT 1, 2654435761 % 4294967296
              UNION ALL SELECT i + 1, ((i + 1) * 2654435761) % 4294967296 FROM n
              WHERE i < $2),
  w(first, last, kind, trade, street, city, sentence) AS (SELECT
    json('["Anna","Ben","Carla","Dmitri","Elena","Farid","Grace","Hiro","Ines","Jonas","Kemal","Lucia"]'),
    json('["Adams","Baker","Chen","Dubois","Evans","Fischer","Garcia","Hughes","Ivanova","Jensen","Kowalski","Lopez","Moreau"]'),
    json('["Shop","Center","Studio","Works","Company","Brothers","Outlet","Service","Group"]'),
    json('["Pizza","Hardware","Bakery","Auto Repair","Florist","Dental Care","Book","Shoe Repair","Plumbing","Coffee","Tailor","Pet Grooming","Printing","Yoga"]'),
    json('["Main Street","Oak Avenue","Peachtree Road","Mill Lane","River Drive","Church Street","College Avenue","Pine Court"]'),
    json('["Athens","Macon","Savannah","Augusta","Columbus","Rome","Albany","Valdosta"]'),
    json('["Family owned and operated since the early days of the neighbourhood.",
           "We offer friendly service and fair prices for the whole city.",
           "Open six days a week, late on Fridays.",
           "Free estimates, call ahead for an appointment.",
           "Parking behind the building, entrance on the side street.",
           "Gift cards available at the counter and by telephone.",
           "Ask about our weekly specials and seasonal offers.",
           "Serving homes and businesses across the county."]'))
INSERT INTO porvik
SELECT printf('%06d', i), printf('%05d', h % 977),
  json_extract(trade, '\$[' || (h % 14) || ']') || ' ' || json_extract(kind, '\$[' || (h / 14 % 9) || ']')
    || CASE WHEN h % 3 = 0 THEN ' of ' || json_extract(city, '\$[' || (h / 7 % 8) || ']') ELSE '' END,
  json_extract(first, '\$[' || (h / 3 % 12) || ']') || ' ' || json_extract(last, '\$[' || (h / 5 % 13) || ']'),
  (h / 11 % 9000 + 1) || ' ' || json_extract(street, '\$[' || (h / 13 % 8) || ']'),
  CASE WHEN h % 5 = 0 THEN 'Suite ' || (h / 17 % 400 + 100) END,
  json_extract(city, '\$[' || (h / 7 % 8) || ']'), 'GA', printf('%05d', 30000 + h / 19 % 2000),
  'D' || (h % 90), 'C' || (h % 70),
  printf('%s-555-%04d', CASE WHEN h % 4 = 0 THEN '404' ELSE '706' END, h / 23 % 10000),
  CASE WHEN h % 2 = 0 THEN printf('706-556-%04d', h / 29 % 10000) END,
  CASE WHEN h % 3 = 1 THEN printf('706-557-%04d', h / 31 % 10000) END,
  CASE WHEN h % 6 <> 0 THEN printf('info%d@example%d.com', i, h % 500) END,
  CASE WHEN h % 4 = 1 THEN printf('www.example%d.com', i) END,
  CASE WHEN h % 7 = 0 THEN printf('pics/p%d.jpg', i) END,
  CASE WHEN h % 7 = 0 THEN printf('http://www.example%d.com/', i) END,
  substr(json_extract(sentence, '\$[' || (h % 8) || ']') || char(13, 10) ||
         json_extract(sentence, '\$[' || (h / 8 % 8) || ']') || ' ' ||
         json_extract(sentence, '\$[' || (h / 64 % 8) || ']') || ' ' ||
         json_extract(sentence, '\$[' || (h / 512 % 8) || ']') || ' ' ||
         json_extract(sentence, '\$[' || (h / 4096 % 8) || ']') || ' ' ||
         json_extract(sentence, '\$[' || (h / 32768 % 8) || ']') || ' ' ||
         json_extract(sentence, '\$[' || (h / 262144 % 8) || ']') || ' ' ||
         json_extract(sentence, '\$[' || (h / 2097152 % 8) || ']'), 1, 100 + h % 301),
  lower(json_extract(trade, '\$[' || (h % 14) || ']')) || ', ' ||
    lower(json_extract(kind, '\$[' || (h / 14 % 9) || ']')) || ', ' ||
    lower(json_extract(city, '\$[' || (h / 7 % 8) || ']')) || ', open late',
  CASE WHEN h % 3 <> 2 THEN printf('http://www.porvik.example/sites/%06d.htm', i) END
FROM n, w;
COMMIT;
SQL
}
