# Writes a prometheus.yml from the README's example, so that the tests run
# the scrape job a sysop copies: its interval, relabelling and token as they
# stand, only the targets, the token's file, the rules' path and the
# Alertmanager's address made this test's.
# usage: readme_prometheus.py README OUT RULES ALERTMANAGER TOKEN_FILE TARGET...
# (ALERTMANAGER "-": no alerting, for a test of the series alone)
import re
import sys

import yaml

readme, out, rules, alertmanager, token_file, *targets = sys.argv[1:]
blocks = re.findall(r"```yaml\n(.*?)```", open(readme, encoding="utf-8").read(), re.S)
config = None
for block in blocks:
    parsed = yaml.safe_load("\n".join(line[2:] if line.startswith("  ") else line
                                      for line in block.splitlines()))
    if isinstance(parsed, dict) and any(job.get("job_name") == "korvane2"
                                        for job in parsed.get("scrape_configs", [])):
        config = parsed
        break
if config is None:
    sys.exit("the README has no yaml block with the job korvane2")
job = next(job for job in config["scrape_configs"] if job["job_name"] == "korvane2")
interval = job.get("scrape_interval", "")
match = re.fullmatch(r"([0-9]+)s", interval)
if not match or not 5 <= int(match.group(1)) <= 10:
    sys.exit(f"the README's scrape_interval is {interval!r}, not 5 to 10 s")
if not job.get("relabel_configs"):
    sys.exit("the README's job sets no host label")
job["authorization"]["credentials_file"] = token_file
job["static_configs"] = [{"targets": targets}]
config["rule_files"] = [rules]
if alertmanager == "-":
    del config["alerting"]
else:
    config["alerting"]["alertmanagers"][0]["static_configs"] = [{"targets": [alertmanager]}]
with open(out, "w", encoding="utf-8") as f:
    yaml.safe_dump(config, f)
