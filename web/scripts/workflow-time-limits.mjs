// Reads GitHub workflow files as YAML and checks their time limits: every
// job and every step has timeout-minutes, and a job's limit is at least the
// sum of its steps' (so that a step's own limit, not the job's, ends a hang).
// Usage: node web/scripts/workflow-time-limits.mjs <workflow.yml>...
import { readFileSync } from "node:fs";
import { parse } from "yaml";

function problemsOf(file) {
  let workflow;
  try {
    workflow = parse(readFileSync(file, "utf8"), { prettyErrors: true, uniqueKeys: true });
  } catch (error) {
    return [`not valid YAML: ${error.message}`];
  }
  const problems = [];
  for (const [name, job] of Object.entries(workflow?.jobs ?? {})) {
    if (!Number.isFinite(job["timeout-minutes"])) problems.push(`job ${name} has no timeout-minutes`);
    let sum = 0;
    for (const [index, step] of (job.steps ?? []).entries()) {
      const limit = step["timeout-minutes"];
      if (!Number.isFinite(limit)) problems.push(`job ${name}, step ${step.name ?? step.uses ?? index + 1}: no timeout-minutes`);
      else sum += limit;
    }
    if (sum > job["timeout-minutes"]) problems.push(`job ${name}: its steps may take ${sum} minutes, its limit is ${job["timeout-minutes"]}`);
  }
  return problems;
}

let failed = false;
for (const file of process.argv.slice(2)) {
  for (const problem of problemsOf(file)) {
    console.log(`${file}: ${problem}`);
    failed = true;
  }
}
process.exit(failed ? 1 : 0);
