// Matches of the two placeholder patterns in each text of a JSON array, by the JavaScript engine's
// own regular expressions (case ignored, every match): one line per text and pattern, "start
// length" pairs in UTF-16 units.
'use strict';
const fs = require('fs');
const texts = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
const patterns = [/[<]{2}(S.+|\([A-Z ]+\))[>]{2}/gi, /[<]{2}F\d\d?[>]{2}/gi];
const lines = [];
for (const text of texts) {
  for (const pattern of patterns) {
    const found = [];
    pattern.lastIndex = 0;
    for (let m = pattern.exec(text); m !== null; m = pattern.exec(text)) found.push(m.index, m[0].length);
    lines.push(found.join(' '));
  }
}
fs.writeFileSync(process.argv[3], lines.join('\n') + '\n');
