"""A programme report read back and re-added: its workbook (openpyxl) and its
PDF (pdftotext -layout) against the programme as `velmora programa --json`
gives it.

    check_programme_report.py PLAN.json KEY REPORT.xlsx REPORT.pdf

KEY is the programme's key in PLAN's "programas". Every line's periods add up
to its printed total, in the workbook and on the pages; the workbook's totals
are formulas whose values are those sums; the period totals, their
percentages and the cumulative figures follow from the lines.
"""
import json
import re
import subprocess
import sys

import openpyxl

NUMBER = re.compile(r"^-?[\d,]+\.\d\d$")


def cents(value):
    return round(value * 100)


def figure(text):
    return cents(float(text.replace(",", "")))


def check_workbook(path, programme, periods):
    formulas = openpyxl.load_workbook(path).active
    values = openpyxl.load_workbook(path, data_only=True).active
    rows = list(values.iter_rows(values_only=True))
    titles = [i for i, r in enumerate(rows) if r and r[0] == "CTA"]
    assert titles, "no column titles"
    first = titles[0] + 1
    lines = programme["renglones"]
    amounts = list(range(5, 5 + periods))
    quantities = list(range(5 + periods, 5 + 2 * periods))
    for k, line in enumerate(lines):
        row = rows[first + k]
        assert int(row[0] or 0) == line["cta"], (row[0], line["cta"])
        assert [cents(row[c] or 0) for c in amounts] == [cents(v) for v in line["importes"]], line["cta"]
        assert [cents(row[c] or 0) for c in quantities] == [cents(v) for v in line["cantidades"]], line["cta"]
        assert cents(row[4]) == sum(cents(row[c] or 0) for c in amounts) == cents(line["total"]), line["cta"]
        assert cents(row[3]) == sum(cents(row[c] or 0) for c in quantities), line["cta"]
        for c in (3, 4):
            assert str(formulas.cell(first + k + 1, c + 1).value).startswith("=SUM("), (line["cta"], c)
    # The Gantt: each period's amounts over the lines filled where positive.
    if lines:
        bars = {str(cf.sqref) for cf in formulas.conditional_formatting
                if any(r.type == "cellIs" and r.operator == "greaterThan" for r in cf.rules)}
        for c in amounts:
            letter = openpyxl.utils.get_column_letter(c + 1)
            assert f"{letter}{first + 1}:{letter}{first + len(lines)}" in bars, (letter, bars)
    total = rows[first + len(lines)]
    assert total[1] == "IMPORTE DEL PERIODO", total
    for c in [4] + amounts:
        assert str(formulas.cell(first + len(lines) + 1, c + 1).value).startswith("=SUBTOTAL(9,"), c
        assert cents(total[c]) == sum(cents(rows[first + k][c] or 0) for k in range(len(lines))), c
    assert cents(total[4]) == cents(programme["total"])
    assert [cents(total[c]) for c in amounts] == [cents(v) for v in programme["importes"]]
    cumulative = rows[first + len(lines) + 2]
    assert cents(cumulative[amounts[-1]]) == cents(programme["total"]) if periods else True


def page_lines(path):
    text = subprocess.run(["pdftotext", "-layout", path, "-"], check=True, capture_output=True, text=True).stdout
    return text.splitlines()


def numbers_after(tokens, start):
    return [figure(t) for t in tokens[start:] if NUMBER.match(t)]


def check_pages(path, programme, periods, bars):
    """Every line of the programme printed, once per group of periods, with
    the figures of those periods after its total; summed over the groups they
    give the total."""
    lines = page_lines(path)
    by_account = {}
    for line in programme["renglones"]:
        by_account.setdefault(line["cta"], line)
    amounts = {}
    quantities = {}
    for i, text in enumerate(lines):
        tokens = text.split()
        if not tokens or not tokens[0].isdigit() or int(tokens[0]) not in by_account:
            continue
        line = by_account[int(tokens[0])]
        printed_total = f"{line['total']:,.2f}"
        if printed_total not in tokens and i + 1 < len(lines) and printed_total in lines[i + 1].split():
            # A long description, cut on the page at its column, may push
            # the figures to a line of their own in the extracted text.
            i += 1
            tokens = lines[i].split()
        if printed_total not in tokens:
            continue
        after = tokens.index(printed_total) + 1
        if bars:
            amounts[line["cta"]] = amounts.get(line["cta"], 0) + sum(numbers_after(tokens, after))
        else:
            quantities[line["cta"]] = quantities.get(line["cta"], 0) + sum(numbers_after(tokens, after))
            # The amounts' line under it, unless those periods have none.
            below = lines[i + 1].split() if i + 1 < len(lines) else []
            if below and all(NUMBER.match(t) for t in below):
                amounts[line["cta"]] = amounts.get(line["cta"], 0) + sum(numbers_after(below, 0))
            else:
                amounts.setdefault(line["cta"], 0)
    for account, line in by_account.items():
        if account == 0:
            continue  # a percentage line has no account to find it by
        assert amounts.get(account) == cents(line["total"]), (account, amounts.get(account), line["total"])
        if not bars:
            assert quantities.get(account) == cents(line["cantidad"]), (account, quantities.get(account))
    # The period rows: amounts adding to the total, shares to 100, the last
    # cumulative figures the total and 100.
    rows = {}
    for text in lines:
        for caption in ("IMPORTE DEL PERIODO", "% DEL PERIODO", "IMPORTE ACUMULADO", "% ACUMULADO"):
            if text.strip().startswith(caption):
                figures = numbers_after(text[text.index(caption) + len(caption):].split(), 0)
                rows.setdefault(caption, []).append(figures)
    total = cents(programme["total"])
    period_amounts = [f[1:] for f in rows["IMPORTE DEL PERIODO"]]  # after the total printed first
    assert all(f[0] == total for f in rows["IMPORTE DEL PERIODO"])
    flat = [v for group in period_amounts for v in group]
    assert len(flat) == periods and sum(flat) == total, (len(flat), sum(flat), total)
    shares = [v for group in rows["% DEL PERIODO"] for v in group[1:]]
    assert abs(sum(shares) - 10000) <= periods, sum(shares)
    cumulative = [v for group in rows["IMPORTE ACUMULADO"] for v in group]
    running = 0
    for amount, printed in zip(flat, cumulative):
        running += amount
        assert printed == running, (printed, running)
    assert [v for group in rows["% ACUMULADO"] for v in group][-1] == 10000


def main():
    plan_path, key, xlsx, pdf = sys.argv[1:5]
    plan = json.load(open(plan_path))
    programme = plan["programas"][key]
    periods = len(plan["periodos"])
    check_workbook(xlsx, programme, periods)
    check_pages(pdf, programme, periods, key in ("ejecucion", "erogaciones"))


if __name__ == "__main__":
    main()
