// Draws the page's icon, a console's prompt ">_" in green on black, as a
// PNG of SIZE pixels square: node icon.mjs SIZE OUTPUT
import { writeFileSync } from "node:fs";
import { deflateSync } from "node:zlib";

const [size, output] = [+process.argv[2], process.argv[3]];
// The glyphs on a 16 by 16 grid: [x, y, width, height] in grid cells.
const cells = [[3, 4, 2, 2], [5, 6, 2, 2], [7, 8, 2, 2], [5, 10, 2, 2], [3, 12, 2, 2],
  [9, 12, 5, 2]];
const lit = (x, y) => cells.some(([cx, cy, w, h]) => {
  const gx = (x * 16) / size;
  const gy = (y * 16) / size - 1;
  return gx >= cx && gx < cx + w && gy >= cy && gy < cy + h;
});
const rows = [];
for (let y = 0; y < size; y++) {
  const row = Buffer.alloc(1 + size * 3);
  for (let x = 0; x < size; x++) if (lit(x, y)) row.set([0x3c, 0xe0, 0x5a], 1 + x * 3);
  rows.push(row);
}

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length);
  head.write(type, 4, "latin1");
  const tail = Buffer.alloc(4);
  tail.writeUInt32BE(crc(Buffer.concat([head.subarray(4), data])));
  return Buffer.concat([head, data, tail]);
}
const header = Buffer.alloc(13);
header.writeUInt32BE(size, 0);
header.writeUInt32BE(size, 4);
header.set([8, 2, 0, 0, 0], 8);  // 8 bits a sample, RGB
writeFileSync(output, Buffer.concat([Buffer.from("\x89PNG\r\n\x1a\n", "latin1"),
  chunk("IHDR", header), chunk("IDAT", deflateSync(Buffer.concat(rows))), chunk("IEND", Buffer.alloc(0))]));
