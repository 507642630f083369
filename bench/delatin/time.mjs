// delatin timed inside Node, on the heights simplify_time wrote (little-
// endian doubles, row after row): per bound, one warm-up and then RUNS
// builds of the triangulation (the constructor finds the first candidates,
// run() refines), the median wall time.
//
//   node time.mjs HEIGHTS WIDTH HEIGHT RUNS BOUND...
//   prints per bound: "bound B: P points, T triangles, median M ms, max error E"
import { readFileSync } from 'node:fs';
import Delatin from 'delatin';

const [file, width, height, runs, ...bounds] = process.argv.slice(2);
const bytes = readFileSync(file);
const data = new Float64Array(bytes.buffer, bytes.byteOffset, bytes.length / 8);
const w = Number(width), h = Number(height), n = Number(runs);
if (data.length !== w * h) throw new Error(`${file}: ${data.length} heights, not ${w} x ${h}`);

function build(bound) {
  const tin = new Delatin(data, w, h);
  tin.run(bound);
  return tin;
}

for (const text of bounds) {
  const bound = Number(text);
  let tin = build(bound);
  const times = [];
  for (let i = 0; i < n; i++) {
    const start = process.hrtime.bigint();
    tin = build(bound);
    const end = process.hrtime.bigint();
    times.push(Number(end - start) / 1e6);
  }
  times.sort((a, b) => a - b);
  const median = n % 2 ? times[(n - 1) / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
  console.log(`bound ${text}: ${tin.coords.length / 2} points, ${tin.triangles.length / 3} triangles, ` +
    `median ${median.toFixed(3)} ms, max error ${tin.getMaxError().toFixed(4)}`);
}
