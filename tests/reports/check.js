'use strict';
// Reads back the reports of runs of vardeln-fmt --check over the same files,
// one run a format, and checks that they say the same:
//   - the SARIF log is valid by the published SARIF 2.1.0 schema (as
//     Microsoft's SARIF SDK ships it), formats included;
//   - the workflow commands, unescaped as GitHub reads them, and the log's
//     results are the JSON lines' findings;
//   - the problem matcher of .github reads each text finding, and nothing
//     else, as the JSON lines give it;
//   - GitLab's code quality report, as JSON.parse reads it, holds an issue
//     for each finding and each failure, each fingerprint of its own;
//   - the JUnit report is well-formed XML, as fast-xml-parser validates and
//     reads it, with a testcase for each file and a failure for each
//     finding, an error for each failure;
//   - a run that failed says so in each: the JSON lines' failure records,
//     the log's invocation and its notifications, the error commands.
//
//   node check.js MATCHER RUN...
//     (RUN.sarif, RUN.jsonl, RUN.github, RUN.text, RUN.gitlab, RUN.junit)
const fs = require('fs');
const Ajv2020 = require('ajv/dist/2020').default;
const addFormats = require('ajv-formats').default;
const { XMLParser, XMLValidator } = require('fast-xml-parser');

const schema = JSON.parse(
  fs.readFileSync(require.resolve('@microsoft/sarif-multitool-linux/sarif-2.1.0.json'), 'utf8'),
);
const ajv = new Ajv2020({ allErrors: true, strict: false });
addFormats(ajv);
const validate = ajv.compile(schema);
const [matcher_file, ...runs] = process.argv.slice(2);
const pattern = JSON.parse(fs.readFileSync(matcher_file, 'utf8')).problemMatcher[0].pattern[0];
const matcher = new RegExp(pattern.regexp);

const lines_of = (file) => fs.readFileSync(file, 'utf8').split('\n').filter((l) => l !== '');
const same = (a, b) => JSON.stringify(a) === JSON.stringify(b);
const unescape = (s) => s.replace(/%(25|0D|0A|3A|2C)/g, (_, h) => String.fromCharCode(parseInt(h, 16)));

let failed = 0;
function expect(run, what, got, want) {
  if (same(got, want)) return;
  failed++;
  console.log(`${run}: ${what}:\ngot  ${JSON.stringify(got)}\nwant ${JSON.stringify(want)}`);
}

for (const run of runs) {
  const records = lines_of(`${run}.jsonl`).map((l) => JSON.parse(l));
  const findings = records.filter((f) => f.code !== 'failure');
  const failures = records.filter((f) => f.code === 'failure');
  const log = JSON.parse(fs.readFileSync(`${run}.sarif`, 'utf8'));
  const invocation = log.runs[0].invocations[0];
  expect(
    run,
    'SARIF invocation',
    {
      successful: invocation.executionSuccessful,
      notifications: (invocation.toolExecutionNotifications || []).map((n) => ({
        file: decodeURIComponent(n.locations[0].physicalLocation.artifactLocation.uri.replace(/^file:\/\//, '')),
        severity: n.level,
        message: n.message.text,
      })),
    },
    { successful: failures.length === 0, notifications: failures.map((f) => ({ file: f.file, severity: f.severity, message: f.message })) },
  );
  expect(run, 'schema errors', validate(log) ? [] : validate.errors, []);
  const rules = log.runs[0].tool.driver.rules;
  expect(
    run,
    'SARIF results',
    log.runs[0].results.map((r) => {
      const place = r.locations[0].physicalLocation;
      return {
        file: decodeURIComponent(place.artifactLocation.uri.replace(/^file:\/\//, '')),
        line: place.region.startLine,
        severity: r.level,
        code: rules[r.ruleIndex].id === r.ruleId ? r.ruleId : `not rule ${r.ruleIndex}`,
        message: r.message.text,
      };
    }),
    findings.map((f) => ({ file: f.file, line: f.line, severity: f.severity, code: f.code, message: f.message })),
  );
  const issues = JSON.parse(fs.readFileSync(`${run}.gitlab`, 'utf8'));
  expect(
    run,
    'GitLab issues',
    issues.map((i) => ({
      file: i.location.path,
      line: i.location.lines.begin,
      check: i.check_name,
      severity: i.severity,
      message: i.description,
      fingerprint: /^[0-9a-f]{32}$/.test(i.fingerprint),
    })),
    records.map((f) => ({
      file: f.file,
      line: f.code === 'failure' ? 1 : f.line,
      check: `vardeln-fmt/${f.code}`,
      severity: f.code === 'failure' ? 'critical' : f.severity === 'error' ? 'major' : 'minor',
      message: f.message,
      fingerprint: true,
    })),
  );
  expect(run, 'GitLab fingerprints', new Set(issues.map((i) => i.fingerprint)).size, issues.length);
  const xml = fs.readFileSync(`${run}.junit`, 'utf8');
  expect(run, 'JUnit XML well-formed', XMLValidator.validate(xml), true);
  const junit = new XMLParser({
    ignoreAttributes: false,
    attributeNamePrefix: '',
    isArray: (name) => ['testcase', 'failure', 'error'].includes(name),
    parseAttributeValue: false,
    htmlEntities: true, // numeric references, as XML has them
  }).parse(xml);
  const suite = junit.testsuites.testsuite;
  const cases = suite.testcase || [];
  expect(
    run,
    'JUnit counts',
    { tests: suite.tests, failures: suite.failures, errors: suite.errors },
    { tests: String(cases.length), failures: String(findings.length), errors: String(failures.length) },
  );
  expect(
    run,
    'JUnit failures',
    cases.flatMap((c) => (c.failure || []).map((f) => ({ file: c.name, code: f.type, message: f.message }))),
    findings.map((f) => ({ file: f.file, code: f.code, message: f.message })),
  );
  expect(
    run,
    'JUnit errors',
    cases.flatMap((c) => (c.error || []).map((e) => ({ file: c.name, message: e.message }))),
    failures.map((f) => ({ file: f.file, message: f.message })),
  );
  expect(
    run,
    'workflow commands',
    lines_of(`${run}.github`).map((l) => {
      const m = /^::(error|warning) ([^:]*)::(.*)$/.exec(l);
      if (!m) return l;
      const props = Object.fromEntries(m[2].split(',').map((p) => p.split('=').map(unescape)));
      const place = props.line === undefined ? {} : { line: Number(props.line) };
      return { file: props.file, ...place, severity: m[1], title: props.title, message: unescape(m[3]) };
    }),
    records.map((f) => ({
      file: f.file,
      ...(f.code === 'failure' ? {} : { line: f.line }),
      severity: f.severity,
      title: `vardeln-fmt ${f.code}`,
      message: f.message,
    })),
  );
  expect(
    run,
    'problem matcher',
    lines_of(`${run}.text`)
      .map((l) => matcher.exec(l))
      .filter((m) => m)
      .map((m) => ({
        file: m[pattern.file],
        line: Number(m[pattern.line]),
        column: Number(m[pattern.column]),
        severity: m[pattern.severity],
        message: m[pattern.message],
      })),
    // The text quotes a name that holds a line break, as git does.
    findings.map((f) => ({
      file: /[\n"\\]/.test(f.file) ? JSON.stringify(f.file) : f.file,
      line: f.line,
      column: f.column,
      severity: f.severity,
      message: f.message,
    })),
  );
}
console.log(`${runs.length} runs read back${failed ? `; ${failed} failed` : ', each report whole and valid'}`);
process.exit(failed ? 1 : 0);
