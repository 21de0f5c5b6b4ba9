// Speed of the index of endings and of the training page in headless
// chromium against triodex-serve on loopback: from navigation to the index
// drawn with every ending (on a fresh server, whose first request builds the
// index, and on a warm one), and from a move submitted on the training page
// to the database's reply drawn. Times are the page's own clock (performance
// marks), medians over the runs.
//   node bench/web/study.mjs TRIODEX_SERVE DATA_DIR [RUNS]
// Prints "NAME median_ms target_ms" lines for scripts/bench.sh.
import { startServer, stopServer, launchBrowser } from '../../tests/web/support.mjs';

const [serve, data, runsText] = process.argv.slice(2);
const runs = Number(runsText || 21);
const browserPath = process.env.CHROMIUM || '/usr/bin/chromium';
const median = (xs) => {
  const s = xs.slice().sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const web = new URL('../../web', import.meta.url).pathname;

async function indexDrawn(page, base) {
  await page.goto(base + '/endings');
  await page.waitForFunction(() => performance.getEntriesByName('triodex-index-drawn').length > 0);
  return page.evaluate(() => performance.getEntriesByName('triodex-index-drawn')[0].startTime);
}

const browser = await launchBrowser(browserPath);
try {
  const page = await browser.newPage({ viewport: { width: 1200, height: 900 } });
  // Fresh servers: the first request of each builds the index.
  const cold = [];
  for (let i = 0; i < Math.min(runs, 7); i++) {
    const server = await startServer({ serve, data, web });
    try {
      cold.push(await indexDrawn(page, server.base));
    } finally {
      await stopServer(server);
    }
  }
  const server = await startServer({ serve, data, web });
  try {
    // Once, so that the browser's cache of the page's files is warm, as it is for a person.
    await indexDrawn(page, server.base);
    const warm = [];
    for (let i = 0; i < runs; i++) warm.push(await indexDrawn(page, server.base));

    const reply = [];
    for (let i = 0; i < runs; i++) {
      await page.goto(`${server.base}/train?ending=RvNN&side=w&result=win&min=10&seed=${i}`);
      await page.waitForFunction(() => document.body.dataset.ready === 'yes');
      const fen = await page.evaluate(() => document.body.dataset.fen);
      const answer = await (await fetch(`${server.base}/antichess?fen=${encodeURIComponent(fen)}`)).json();
      // A move of the list's middle: not one the page may have asked about already.
      const move = answer.moves[Math.floor(answer.moves.length / 2)];
      reply.push(await page.evaluate((uci) => new Promise((resolve) => {
        const start = performance.now();
        const before = document.body.dataset.fen;
        const poll = () => {
          const marks = performance.getEntriesByName('triodex-train-drawn');
          const last = marks[marks.length - 1];
          if (document.body.dataset.ready === 'yes' && document.body.dataset.fen !== before && last && last.startTime > start) {
            resolve(last.startTime - start);
          } else setTimeout(poll, 1);
        };
        document.getElementById('move-input').value = uci;
        document.getElementById('move-form').requestSubmit();
        poll();
      }), move.uci));
    }
    console.log(`web/index_drawn_fresh_server ${median(cold).toFixed(2)} 1000`);
    console.log(`web/index_drawn ${median(warm).toFixed(2)} 300`);
    console.log(`web/train_move_to_reply_drawn ${median(reply).toFixed(2)} 50`);
  } finally {
    await stopServer(server);
  }
} finally {
  await browser.close();
}
