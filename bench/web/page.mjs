// Speed of the board page in headless chromium against triodex-serve on
// loopback: from navigation to the board drawn with its move list, and from
// a click on a move to the next position drawn. Times are the page's own
// clock (performance marks), medians over the runs.
//   node bench/web/page.mjs TRIODEX_SERVE DATA_DIR [RUNS]
// Prints "NAME median_ms target_ms" lines for scripts/bench.sh.
import { startServer, stopServer, launchBrowser, addressOf } from '../../tests/web/support.mjs';

const [serve, data, runsText] = process.argv.slice(2);
const runs = Number(runsText || 21);
const browserPath = process.env.CHROMIUM || '/usr/bin/chromium';
const positions = [
  '8/8/8/4nn2/8/8/8/7R w - - 0 1',
  '8/3r4/8/3k4/8/8/3B4/8 b - - 0 1',
  '8/8/2b5/8/4k3/8/8/Q7 w - - 0 1',
  '1q6/8/8/8/3K4/8/8/6r1 b - - 0 1',
];
const median = (xs) => {
  const s = xs.slice().sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

const web = new URL('../../web', import.meta.url).pathname;
const server = await startServer({ serve, data, web });
const browser = await launchBrowser(browserPath);
try {
  const page = await browser.newPage({ viewport: { width: 1200, height: 900 } });
  // Once, so that the browser's cache of the page's own files is warm as it is for a person.
  await page.goto(server.base + addressOf(positions[0]));
  await page.waitForFunction(() => performance.getEntriesByName('triodex-drawn').length > 0);
  const navigation = [];
  const click = [];
  for (let i = 0; i < runs; i++) {
    // A new position each time: the server answers it afresh.
    const fen = positions[i % positions.length].replace(/ 1$/, ` ${i + 2}`);
    await page.goto(server.base + addressOf(fen));
    await page.waitForFunction(() => performance.getEntriesByName('triodex-drawn').length > 0);
    navigation.push(await page.evaluate(() => performance.getEntriesByName('triodex-drawn')[0].startTime));
    click.push(await page.evaluate(() => new Promise((resolve) => {
      const before = performance.getEntriesByName('triodex-drawn').length;
      const start = performance.now();
      const poll = () => {
        const marks = performance.getEntriesByName('triodex-drawn');
        if (marks.length > before) resolve(marks[marks.length - 1].startTime - start);
        else setTimeout(poll, 1);
      };
      document.querySelector('#moves button.move.best').click();
      poll();
    })));
  }
  console.log(`web/navigation_to_drawn_board ${median(navigation).toFixed(2)} 300`);
  console.log(`web/click_to_next_position ${median(click).toFixed(2)} 50`);
} finally {
  await browser.close();
  await stopServer(server);
}
