'use strict';
// vardeln-fmt --lsp as VS Code's own client libraries drive it: random
// sessions of typing, formatting and code actions, diagnostics pushed or
// pulled, where the client's text is kept by
// vscode-languageserver-textdocument, as VS Code keeps it. Every
// diagnostic is checked against what `vardeln-fmt --check -` finds in that
// text, and every formatting against what `vardeln-fmt -` makes of it.
//
//   node random_sessions.js VARDELN_FMT
//
// VARDELN_PEER_SEED=N gives other sessions, VARDELN_PEER_TRIALS=N N times
// as many.
const { spawn, spawnSync } = require('child_process');
const rpc = require('vscode-jsonrpc/node');
const proto = require('vscode-languageserver-protocol');
const { TextDocument } = require('vscode-languageserver-textdocument');

const fmt = process.argv[2];
const seed = Number(process.env.VARDELN_PEER_SEED || 1);
const trials = Number(process.env.VARDELN_PEER_TRIALS || 1);
const SESSIONS = 40 * trials;
const STEPS = 25;
// The table lies in a workspace folder of its own, so that the workspace's
// symbols are its keys, read from the buffer.
const fs = require('fs');
const WORKSPACE = fs.mkdtempSync(require('path').join(require('os').tmpdir(), 'vardeln-ws-'));
fs.writeFileSync(`${WORKSPACE}/t.tbl`, '');
const URI = `file://${WORKSPACE}/t.tbl`;

// The letters a to z as upper case, as the server matches a query.
const folded = (s) => s.replace(/[a-z]/g, (c) => c.toUpperCase());

// A small generator of its own (mulberry32), so that a seed gives the same
// sessions everywhere.
let state = seed >>> 0;
function random() {
  state = (state + 0x6d2b79f5) >>> 0;
  let t = state;
  t = Math.imul(t ^ (t >>> 15), t | 1);
  t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
  return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
}
const below = (n) => Math.floor(random() * n);
const pick = (list) => list[below(list.length)];

// Lines of the kinds a table holds, a few of them wrong: keys that repeat,
// UTF-8 beyond ASCII, conflict markers, blank lines.
function some_line() {
  const key = pick(['add', 'mov', 'cmp', 'and', 'b', 'a', 'é', 'x😀']);
  return pick([
    () => `${key} ${below(10)}`,
    () => `${key} ${below(10)} ${below(10)}`,
    () => `; ${pick(['the add family', 'é😀', 'note'])}`,
    () => '@TABLE',
    () => `; table ${below(6)} lines`,
    () => '@END',
    () => pick(['<<<<<<< ours', '=======', '>>>>>>> theirs', '']),
  ])();
}

function some_table(lf) {
  const lines = ['; opcodes', '@TABLE'];
  for (let n = below(8); n > 0; n--) lines.push(random() < 0.8 ? `${pick(['add', 'mov', 'cmp', 'b', 'a'])} ${below(9)}` : some_line());
  lines.push(`; table ${below(8)} lines`, '@END');
  // Mostly CR LF; now and then a line that ends in LF alone, or a CR alone.
  const end = () => (lf ? '\n' : random() < 0.9 ? '\r\n' : pick(['\n', '\r']));
  return lines.map((l) => l + end()).join('') + (random() < 0.1 ? 'tail' : '');
}

// What a user types: a character, a key, a line end, a whole line, and
// now and then a stray CR, anywhere.
function some_typing(lf) {
  const eol = lf ? '\n' : random() < 0.9 ? '\r\n' : pick(['\n', '\r']);
  return pick(['', 'x', ' ', '1', 'é', '😀', eol, eol + some_line(), some_line() + eol, 'cmp 3' + eol, '\r']);
}

// Whether the text holds a CR that clients count otherwise: one that no LF
// follows. The server formats nothing while it is there.
function ambiguous_cr(text) {
  return /\r(?!\n)/.test(text);
}

// A position where a client may put one: past a line's end at times, never
// inside a character of two UTF-16 units.
function some_position(doc) {
  const line = below(doc.lineCount + 1);
  const text = doc.getText({ start: { line, character: 0 }, end: { line: line + 1, character: 0 } });
  let character = below(text.length + 3);
  const code = text.charCodeAt(character - 1);
  if (code >= 0xd800 && code <= 0xdbff) character++;
  return { line, character };
}

// The text after the changes, its lines counted anew: the library's own
// update counts them wrong where an inserted CR meets the LF after it (it
// keeps two line breaks where the text has one CR LF).
function updated(doc, changes, version) {
  const text = TextDocument.update(doc, changes, version).getText();
  return TextDocument.create(URI, 'vardeln', version, text);
}

function before(a, b) {
  return a.line < b.line || (a.line === b.line && a.character <= b.character);
}

// The file's bytes: the client's text, and in LF mode each LF as CR LF.
function file_bytes(text, lf) {
  return Buffer.from(lf ? text.replace(/\n/g, '\r\n') : text, 'utf8');
}

// What --check finds, as (position, severity, message), one string each.
// Its line and column count the file's lines and bytes: each is placed in
// the text as the client counts it, where a CR alone ends a line too.
function checked(text, lf) {
  const bytes = file_bytes(text, lf);
  const r = spawnSync(fmt, ['--check', '-', '--name', 't.tbl'], { input: bytes });
  const starts = [0];
  for (let i = 0; i < bytes.length; i++) if (bytes[i] === 0x0a) starts.push(i + 1);
  // A file offset as an offset of the client's text: in LF mode without the
  // CR put in before each LF.
  const client_offset = (offset) => {
    if (!lf) return offset;
    let put_in = 0;
    for (let i = 0; i < offset && i < bytes.length; i++) if (bytes[i] === 0x0a) put_in++;
    if (offset < bytes.length && bytes[offset] === 0x0a) put_in++;
    return offset - put_in;
  };
  const client = Buffer.from(text, 'utf8');
  const file = TextDocument.create(URI, 'vardeln', 0, text);
  const findings = [];
  for (const l of r.stderr.toString().split('\n')) {
    const m = /^t\.tbl:(\d+):(\d+): (error|warning): (.*)$/.exec(l);
    if (!m) continue;
    const line = Number(m[1]) - 1;
    const offset = line < starts.length ? Math.min(starts[line] + Number(m[2]) - 1, bytes.length) : bytes.length;
    const p = file.positionAt(client.subarray(0, client_offset(offset)).toString('utf8').length);
    findings.push(`${p.line}:${p.character} ${m[3] === 'error' ? 1 : 2} ${m[4]}`);
  }
  return findings.sort();
}

// What formatting must make of the text: its sorted form, or nothing where
// a rewrite refuses.
function sorted(text, lf) {
  if (ambiguous_cr(text)) return null;
  const r = spawnSync(fmt, ['-', '--name', 't.tbl'], { input: file_bytes(text, lf) });
  if (r.status !== 0) return null;
  const out = r.stdout.toString('utf8');
  return lf ? out.replace(/\r\n/g, '\n') : out;
}

// The outline, the folds and a hover, as the client reads them: each
// symbol's name is the key that its selection range holds, inside its range,
// and a hover on it names that key; every fold lies in the document; the
// workspace's symbols are the keys.
async function outline_holds(connection, doc, tree) {
  const symbols = await connection.sendRequest(proto.DocumentSymbolRequest.type, { textDocument: { uri: URI } });
  for (const s of symbols) {
    const range = tree ? s.range : s.location.range;
    const selection = tree ? s.selectionRange : s.location.range;
    // A flat symbol's place is its comments and its line, whose first word
    // is the key.
    const key = tree
      ? doc.getText(selection)
      : doc
          .getText({ start: { line: range.end.line, character: 0 }, end: range.end })
          .replace(/^[ \t\v\f]+/, '')
          .slice(0, s.name.length);
    if (key !== s.name) return `symbol ${JSON.stringify(s)} holds ${JSON.stringify(key)}`;
    if (doc.offsetAt(selection.start) < doc.offsetAt(range.start) || doc.offsetAt(selection.end) > doc.offsetAt(range.end))
      return `symbol ${JSON.stringify(s)}: its selection is outside its range`;
    if (s.kind !== proto.SymbolKind.Key) return `symbol kind ${s.kind}`;
  }
  const folds = await connection.sendRequest(proto.FoldingRangeRequest.type, { textDocument: { uri: URI } });
  for (const f of folds)
    if (f.startLine >= f.endLine || f.endLine >= doc.lineCount) return `fold ${JSON.stringify(f)} in ${doc.lineCount} lines`;
  // The workspace's symbols are the table's keys, each on its key; a query,
  // whole characters of a key, keeps those that hold it, in either case.
  const query = symbols.length && random() < 0.5 ? Array.from(symbols[below(symbols.length)].name).slice(1, 3).join('') : '';
  // Sent as a user types it: each letter a to z in either case.
  const typed = Array.from(query)
    .map((c) => (!/[a-zA-Z]/.test(c) ? c : random() < 0.5 ? c.toLowerCase() : c.toUpperCase()))
    .join('');
  const found = await connection.sendRequest(proto.WorkspaceSymbolRequest.type, { query: typed });
  const want = symbols.map((s) => s.name).filter((name) => folded(name).includes(folded(query)));
  if (JSON.stringify(found.map((s) => s.name)) !== JSON.stringify(want))
    return `workspace symbols for ${JSON.stringify(query)}: ${JSON.stringify(found)}, want ${JSON.stringify(want)}`;
  for (const s of found)
    if (s.location.uri !== URI || doc.getText(s.location.range) !== s.name || s.kind !== proto.SymbolKind.Key)
      return `workspace symbol ${JSON.stringify(s)}`;
  if (symbols.length > 0) {
    const s = symbols[below(symbols.length)];
    const at = tree ? s.selectionRange.start : null;
    if (!at) return '';
    const hover = await connection.sendRequest(proto.HoverRequest.type, { textDocument: { uri: URI }, position: at });
    if (!hover || !hover.contents.value.startsWith(`key '${s.name}': `) || doc.getText(hover.range) !== s.name)
      return `hover on ${JSON.stringify(at)}: ${JSON.stringify(hover)}`;
  }
  return '';
}

function shown(diagnostics) {
  return diagnostics
    .filter((d) => d.code !== 'refused')
    .map((d) => `${d.range.start.line}:${d.range.start.character} ${d.severity} ${d.message}`)
    .sort();
}

// The session's text when opened and each notification's changes since,
// written to $VARDELN_LSP_HISTORY with a failure, to be replayed.
let sent = [];
let failures = 0;
function fail(what, session, step, text, detail) {
  failures++;
  console.log(`session ${session} step ${step}: ${what}\ntext: ${JSON.stringify(text)}\n${detail}`);
  if (process.env.VARDELN_LSP_HISTORY) fs.writeFileSync(process.env.VARDELN_LSP_HISTORY, sent.map((c) => JSON.stringify(c)).join('\n') + '\n');
}

function expect_equal(got, want) {
  return JSON.stringify(got) === JSON.stringify(want) ? '' : `got  ${JSON.stringify(got)}\nwant ${JSON.stringify(want)}`;
}

// Each diagnostic's range lies in the document, as the client counts it.
function ranges_in(doc, diagnostics) {
  for (const d of diagnostics) {
    for (const p of [d.range.start, d.range.end]) {
      if (p.line >= Math.max(doc.lineCount, 1) + 1) return `line ${p.line} past the end`;
      const back = doc.positionAt(doc.offsetAt(p));
      if (p.line < doc.lineCount && (back.line !== p.line || back.character !== p.character))
        return `position ${p.line}:${p.character} is not a character's place (${back.line}:${back.character})`;
    }
  }
  return '';
}

async function session(n) {
  const lf = random() < 0.3;
  const literals = random() < 0.7;
  const tree = random() < 0.5;
  // A client that pulls its diagnostics is pushed them until it first
  // pulls, and none but a refusal after.
  const pulls = random() < 0.3;
  let pulled = false;
  let doubt = false;
  let pushed_wrong = null;
  const child = spawn('bash', ['-c', 'ulimit -S -v 1048576 && exec "$0" --lsp', fmt], { stdio: ['pipe', 'pipe', 'inherit'] });
  const connection = rpc.createMessageConnection(
    new rpc.StreamMessageReader(child.stdout),
    new rpc.StreamMessageWriter(child.stdin),
  );
  const published = new Map();
  const waiting = new Map();
  connection.onNotification(proto.PublishDiagnosticsNotification.type, (p) => {
    if (pulled && p.diagnostics.some((d) => d.code !== 'refused')) pushed_wrong = shown(p.diagnostics);
    published.set(p.version, p.diagnostics);
    const w = waiting.get(p.version);
    if (w) w(p.diagnostics);
  });
  connection.listen();
  const diagnostics_of = (version) =>
    published.has(version)
      ? Promise.resolve(published.get(version))
      : new Promise((resolve) => waiting.set(version, resolve));
  await connection.sendRequest(proto.InitializeRequest.type, {
    processId: null,
    rootUri: `file://${WORKSPACE}`,
    workspaceFolders: [{ uri: `file://${WORKSPACE}`, name: 'w' }],
    capabilities: {
      textDocument: {
        ...(literals ? { codeAction: { codeActionLiteralSupport: { codeActionKind: { valueSet: ['quickfix'] } } } } : {}),
        documentSymbol: { hierarchicalDocumentSymbolSupport: tree },
        ...(pulls ? { diagnostic: { dynamicRegistration: false } } : {}),
      },
    },
    initializationOptions: lf ? { lineEnds: 'lf' } : undefined,
  });
  connection.sendNotification(proto.InitializedNotification.type, {});
  let version = 1;
  let doc = TextDocument.create(URI, 'vardeln', version, some_table(lf));
  sent = [doc.getText()];
  connection.sendNotification(proto.DidOpenTextDocumentNotification.type, {
    textDocument: { uri: URI, languageId: 'vardeln', version, text: doc.getText() },
  });
  for (let step = 0; step < STEPS; step++) {
    const text = doc.getText();
    const diagnostics = pulls
      ? (await connection.sendRequest(proto.DocumentDiagnosticRequest.type, { textDocument: { uri: URI } })).items
      : await diagnostics_of(version);
    pulled = pulls;
    if (pushed_wrong) fail('pushed to a client that pulls', n, step, text, pushed_wrong);
    pushed_wrong = null;
    if (doubt) {
      // What is found in lines that may have parted from the client's is
      // not shown: only that they may have.
      const bad = expect_equal(diagnostics.map((d) => `${d.code} ${d.message.includes('whole again')}`),
        ['refused true']);
      if (bad) fail('diagnostics in doubt', n, step, text, bad);
    } else if (text === '') {
      // An empty buffer is a new table, not yet begun: nothing is found.
      const bad = expect_equal(shown(diagnostics), []);
      if (bad) fail('diagnostics', n, step, text, bad);
    } else {
      const bad = expect_equal(shown(diagnostics), checked(text, lf)) || ranges_in(doc, diagnostics);
      if (bad) fail('diagnostics', n, step, text, bad);
    }
    let bad;
    if (random() < 0.2) {
      bad = await outline_holds(connection, doc, tree);
      if (bad) fail('outline', n, step, text, bad);
    }
    if (random() < 0.3) {
      const edits = await connection.sendRequest(proto.DocumentFormattingRequest.type, {
        textDocument: { uri: URI },
        options: { tabSize: 8, insertSpaces: false },
      });
      const want = doubt ? null : sorted(text, lf);
      const got = TextDocument.applyEdits(doc, edits);
      bad = want === null ? expect_equal(edits, []) : expect_equal(got, want);
      if (bad) fail('formatting', n, step, text, bad);
      const order = diagnostics.find((d) => d.code === 'order');
      if (order) {
        const actions = await connection.sendRequest(proto.CodeActionRequest.type, {
          textDocument: { uri: URI },
          range: order.range,
          context: { diagnostics: [order] },
        });
        const action_edits = actions.length ? actions[0].edit.changes[URI] : [];
        bad = expect_equal(actions.length, literals && want !== null ? 1 : 0);
        if (!bad && actions.length) bad = expect_equal(action_edits, edits);
        if (bad) fail('code action', n, step, text, bad);
      }
      if (edits.length && random() < 0.7) {
        // The client takes the edits, and tells the server the changes
        // they make, last first, as VS Code does.
        const changes = [...edits]
          .sort((a, b) => (before(a.range.start, b.range.start) ? 1 : -1))
          .map((e) => ({ range: e.range, text: e.newText }));
        if (ambiguous_cr(doc.getText())) doubt = true;
        doc = updated(doc, changes, ++version);
        sent.push(changes);
        connection.sendNotification(proto.DidChangeTextDocumentNotification.type, {
          textDocument: { uri: URI, version },
          contentChanges: changes,
        });
        continue;
      }
    }
    // One to three changes in one notification, each placed in the text
    // that the ones before it left.
    const changes = [];
    for (let k = 1 + below(3); k > 0; k--) {
      let start = some_position(doc);
      let end = random() < 0.6 ? start : some_position(doc);
      if (!before(start, end)) [start, end] = [end, start];
      const change = random() < 0.05 ? { text: some_table(lf) } : { range: { start, end }, text: some_typing(lf) };
      // A change made while the text holds a CR that clients count
      // otherwise leaves its lines in doubt, until the whole text is sent.
      if (change.range === undefined) doubt = false;
      else if (ambiguous_cr(doc.getText())) doubt = true;
      changes.push(change);
      doc = updated(doc, [change], version + 1);
    }
    version++;
    sent.push(changes);
    connection.sendNotification(proto.DidChangeTextDocumentNotification.type, {
      textDocument: { uri: URI, version },
      contentChanges: changes,
    });
  }
  await connection.sendRequest(proto.ShutdownRequest.type);
  connection.sendNotification(proto.ExitNotification.type);
  const status = await new Promise((resolve) => child.on('exit', resolve));
  if (status !== 0) fail('exit', n, STEPS, '', `status ${status}`);
  connection.dispose();
}

(async () => {
  for (let n = 0; n < SESSIONS && failures < 5; n++) await session(n);
  console.log(`${SESSIONS} sessions of ${STEPS} steps, seed ${seed}: ${failures ? failures + ' failed' : 'all held'}`);
  fs.rmSync(WORKSPACE, { recursive: true, force: true });
  process.exit(failures ? 1 : 0);
})();
