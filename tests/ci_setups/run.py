#!/usr/bin/env python3
"""The CI set-ups of doc/ci run as far as they can be here: vardeln installed
as `cmake --install` puts it (in a directory of its own), each step's or
line's commands run in the shell that the CI runs them in, over a git
repository with a sorted and an unsorted table, and the files that the
jobs hand on read back: the matcher that the workflow names, the SARIF log
it uploads, GitLab's code quality report and the JUnit report.

    run.py SOURCE BUILD WORKDIR

Needs PyYAML (python3-yaml); skipped without it, except in CI."""
import json
import os
import re
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ET

try:
    import yaml
except ImportError:
    sys.exit(1 if os.environ.get("CI") else 77)

source, build, work = sys.argv[1:4]
failed = []


def expect(what, ok, detail=""):
    if not ok:
        failed.append(f"{what}{': ' + detail if detail else ''}")


shutil.rmtree(work, ignore_errors=True)
root = os.path.join(work, "root")
os.makedirs(root)
subprocess.run(["cmake", "--install", build, "--prefix", "/usr"], check=True,
               env={**os.environ, "DESTDIR": root}, stdout=subprocess.DEVNULL)


def repository(name):
    repo = os.path.join(work, name)
    os.makedirs(repo)
    subprocess.run(["git", "init", "-q", repo], check=True)
    for table in ("sorted.tbl", "unsorted.tbl"):
        shutil.copy(os.path.join(source, "tests", "fmt_cases", table), repo)
    return repo


def run(script, repo, shell):
    """Runs a step's commands as the CI's shell does, the installed paths
    taken from the root that holds them."""
    script = script.replace("/usr/share/doc/vardeln/", root + "/usr/share/doc/vardeln/")
    env = {**os.environ, "PATH": root + "/usr/bin:" + os.environ["PATH"]}
    return subprocess.run(shell + [script], cwd=repo, env=env, capture_output=True, text=True)


# GitHub Actions: each run step in bash -eo pipefail, a step after a failure
# only where it says always().
workflow = yaml.safe_load(open(os.path.join(source, "doc", "ci", "github-actions.yml")))
steps = workflow["jobs"]["check"]["steps"]
repo = repository("github")
statuses, job_failed = {}, False
for step in steps:
    if "run" not in step or step.get("name", "").startswith("Install"):
        continue
    if job_failed and "always()" not in str(step.get("if", "")):
        continue
    done = run(step["run"], repo, ["bash", "--noprofile", "--norc", "-eo", "pipefail", "-c"])
    statuses[step["name"]] = done
    job_failed = job_failed or done.returncode != 0
check = statuses["Check the tables"]
expect("GitHub: the check fails the job on the unsorted table", check.returncode == 1,
       f"status {check.returncode}: {check.stderr}")
matcher = re.search(r"^::add-matcher::(.*)$", check.stdout, re.M)
expect("GitHub: the check names the matcher", matcher is not None, check.stdout)
if matcher:
    expect("GitHub: the matcher is installed", os.path.isfile(matcher.group(1)), matcher.group(1))
    pattern = json.load(open(matcher.group(1)))["problemMatcher"][0]["pattern"][0]
    said = (check.stdout + check.stderr).splitlines()
    found = [m for m in (re.match(pattern["regexp"], l) for l in said) if m]
    expect("GitHub: the matcher reads the check's finding",
           [(m.group(pattern["file"]), m.group(pattern["line"])) for m in found] == [("./unsorted.tbl", "5")],
           check.stdout + check.stderr)
expect("GitHub: the SARIF log is written", statuses["SARIF log"].returncode == 0,
       statuses["SARIF log"].stderr)
upload = next(s for s in steps if s.get("uses", "").startswith("github/codeql-action/upload-sarif"))
expect("GitHub: the upload runs after a failed check", "always()" in str(upload.get("if", "")))
log = json.load(open(os.path.join(repo, upload["with"]["sarif_file"])))
expect("GitHub: the uploaded log holds the finding",
       [r["ruleId"] for r in log["runs"][0]["results"]] == ["order"], str(log["runs"][0]["results"]))

# GitLab CI: the script's lines in one bash -eo pipefail, as the runner
# runs them; the job's reports whatever its status.
job = yaml.safe_load(open(os.path.join(source, "doc", "ci", "gitlab-ci.yml")))["tables"]
repo = repository("gitlab")
done = run("\n".join(job["script"]), repo, ["bash", "--noprofile", "--norc", "-eo", "pipefail", "-c"])
expect("GitLab: the job fails on the unsorted table", done.returncode == 1,
       f"status {done.returncode}: {done.stderr}")
expect("GitLab: the job's log has the finding", "./unsorted.tbl:5:1: warning:" in done.stdout + done.stderr,
       done.stdout + done.stderr)
reports = job["artifacts"]["reports"]
expect("GitLab: the reports are kept when the job fails", job["artifacts"].get("when") == "always")
issues = json.load(open(os.path.join(repo, reports["codequality"])))
expect("GitLab: the code quality report holds the finding",
       [(i["location"]["path"], i["location"]["lines"]["begin"], i["severity"]) for i in issues]
       == [("unsorted.tbl", 5, "minor")], str(issues))
suite = ET.parse(os.path.join(repo, reports["junit"])).getroot().find("testsuite")
cases = {c.get("name"): [f.get("type") for f in c.findall("failure")] for c in suite.findall("testcase")}
expect("GitLab: the JUnit report has a test a table, the unsorted one failed",
       cases == {"./sorted.tbl": [], "./unsorted.tbl": ["order"]}, str(cases))

for f in failed:
    print(f)
print(f"the CI set-ups: {len(failed)} failed" if failed else "the CI set-ups run, their reports read back")
sys.exit(1 if failed else 0)
