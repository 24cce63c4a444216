#!/usr/bin/env bash
# The GitHub workflows: valid against GitHub's schema (action-validator),
# valid YAML, and every job and step within a time limit that fits.
set -euo pipefail
cd "$(dirname "$0")/.."
workflows=(.github/workflows/*.yml)
web/node_modules/.bin/action-validator "${workflows[@]}"
node web/scripts/workflow-time-limits.mjs "${workflows[@]}"
echo "workflows checked: ${workflows[*]}"
