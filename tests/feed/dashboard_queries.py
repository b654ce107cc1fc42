# Checks docs/grafana/korvane2.json against a real Prometheus: the JSON is a
# dashboard Grafana can import (unique panel ids, a place on the grid, a
# Prometheus target with a query on each), its host variable lists every host
# scraped, and every panel's every query, with the variables filled in as
# Grafana would, is valid and returns data, for all hosts and for each host
# alone (and then only that host's series).
# usage: dashboard_queries.py DASHBOARD PROMETHEUS_API HOST...
import json
import re
import sys
import time
import urllib.parse
import urllib.request

dashboard_path, api, *hosts = sys.argv[1:]
problems = []


def problem(text):
    problems.append(text)


def query(path, params):
    url = f"{api}/{path}?{urllib.parse.urlencode(params)}"
    try:
        with urllib.request.urlopen(url, timeout=30) as answer:
            return json.load(answer)
    except urllib.error.HTTPError as e:
        return json.load(e)


dashboard = json.load(open(dashboard_path, encoding="utf-8"))
variables = {v["name"]: v for v in dashboard["templating"]["list"]}
if variables.get("datasource", {}).get("type") != "datasource":
    problem("no datasource variable")
host_var = variables.get("host")
if not host_var or host_var["type"] != "query":
    sys.exit("FAIL: no host variable of type query")
definition = host_var["query"]["query"] if isinstance(host_var["query"], dict) else host_var["query"]
m = re.fullmatch(r"label_values\((\w+), *(\w+)\)", definition)
if not m or m.group(2) != "host":
    sys.exit(f"FAIL: the host variable's query is {definition!r}")
found = query("label/host/values", {"match[]": m.group(1)}).get("data", [])
if sorted(found) != sorted(hosts):
    problem(f"the host variable lists {found}, the hosts scraped are {hosts}")

panels = []
for p in dashboard["panels"]:
    panels.extend(p.get("panels", []) if p.get("type") == "row" else [p])
ids = [p.get("id") for p in panels]
if len(set(ids)) != len(ids):
    problem(f"panel ids not unique: {ids}")
known = {"timeseries", "stat", "table", "bargauge", "gauge"}
for p in panels:
    grid = p.get("gridPos", {})
    if p.get("type") not in known or not all(k in grid for k in "xywh") or not p.get("targets"):
        problem(f"panel {p.get('title')!r}: type, gridPos or targets missing")
    if p.get("datasource", {}).get("uid") != "${datasource}":
        problem(f"panel {p['title']!r} does not use the datasource variable")
    for t in p.get("targets", []):
        if "$host" not in t.get("expr", ""):
            problem(f"panel {p['title']!r}: query {t.get('refId')} does not filter by $host")


# Grafana's own variables as it fills them: a range for "today so far" of an
# hour (the test's day is short), the host regex as for "All" or one host,
# its backslashes doubled inside PromQL's quotes as Grafana does.
def filled(expr, host_regex):
    return (expr.replace("$__range", "1h").replace("$__rate_interval", "30s")
            .replace("$__interval", "15s").replace("$host", host_regex))


now = time.time()
def quoted(regex):
    return regex.replace("\\", "\\\\")


choices = [("all hosts", quoted("(" + "|".join(re.escape(h) for h in hosts) + ")"), None)]
choices += [(h, quoted(re.escape(h)), h) for h in hosts]
for label, regex, only in choices:
    for p in panels:
        for t in p.get("targets", []):
            expr = filled(t["expr"], regex)
            where = f"{label}: panel {p['title']!r} query {t['refId']} ({expr})"
            answers = [("instant", query("query", {"query": expr, "time": now}))]
            if p["type"] == "timeseries":
                answers.append(("range", query("query_range", {
                    "query": expr, "start": now - 600, "end": now, "step": 5})))
            for kind, answer in answers:
                if answer.get("status") != "success":
                    problem(f"{where}, {kind}: {answer.get('error')}")
                    continue
                result = answer["data"]["result"]
                if not result:
                    problem(f"{where}, {kind}: no data")
                for series in result:
                    host = series["metric"].get("host")
                    if only and host is not None and host != only:
                        problem(f"{where}, {kind}: a series of host {host}")
if problems:
    print("\n".join("  - " + p for p in problems))
    sys.exit(1)
print(f"dashboard: {len(panels)} panels, "
      f"{sum(len(p['targets']) for p in panels)} queries, each with data for {len(choices)} choices")
