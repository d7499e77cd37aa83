"""The command line: calculations on a CSV table of analyses.

    python3 -m kemtrav satp analyses.csv --T-C 1200 -o results.csv
    python3 -m kemtrav state analyses.csv --P-MPa 200 --T-C 1200 -o results.csv
    python3 -m kemtrav validate --csv rows.csv
    python3 -m kemtrav plot kemtrav.out -o figure.png
"""

import argparse
import sys

from . import tables


def _parser() -> argparse.ArgumentParser:
    parser = argparse.ArgumentParser(
        prog="python3 -m kemtrav",
        description="H2O-CO2 saturation of the analyses of a CSV table (oxides and H2O in wt %, CO2 in ppm); "
        "writes the table with the results beside the inputs.",
    )
    commands = parser.add_subparsers(dest="command", required=True)
    for name, text in (("satp", "saturation pressure of each analysis (dissolved H2O and CO2)"),
                       ("state", "saturation state of each analysis (total H2O and CO2) at P and T")):
        c = commands.add_parser(name, help=text, description=text)
        c.add_argument("table", help="CSV table of analyses")
        c.add_argument("-o", "--output", help="CSV file of results (default: standard output)")
        t = c.add_mutually_exclusive_group()
        t.add_argument("--T-C", type=float, help="temperature of every analysis, degrees C (else the column T_C or T_K)")
        t.add_argument("--T-K", type=float, help="temperature of every analysis, K")
        if name == "state":
            p = c.add_mutually_exclusive_group()
            p.add_argument("--P-MPa", type=float, help="pressure of every analysis, MPa (else the column P_MPa or P_bar)")
            p.add_argument("--P-bar", type=float, help="pressure of every analysis, bar")
        c.add_argument("--bar", action="store_true", help="write pressures in bar (default MPa)")
        c.add_argument("--kelvin", action="store_true", help="write temperatures in K (default degrees C)")
        c.add_argument("--fe3-fet", type=float, help="Fe3+/FeT of total iron (FeOT) when the table has no such column")
        c.add_argument("--ignore", action="append", default=[], metavar="COLUMN",
                       help="leave out an oxide column the model does not use (P2O5, Cr2O3, ...); repeatable")
        c.add_argument("--threads", type=int, default=0, help="threads (default 0: every CPU)")
    text = ("saturation pressure of every published experiment of the package's data (its dissolved H2O and "
            "CO2 at its temperature; an empty H2O or CO2 is read as 0) against its pressure: statistics of "
            "ln(P_model/P_exp) by fluid and by composition, and the 10 worst rows")
    c = commands.add_parser("validate", help=text, description=text)
    c.add_argument("--csv", help="write every experiment's row (P_model_MPa, status, ln_ratio) to this CSV file")
    c.add_argument("--experiments", help="table of experiments (default: the package's data/experiments.csv)")
    c.add_argument("--threads", type=int, default=0, help="threads (default 0: every CPU)")
    text = "figure of a degassing path written by the batch program (kemtrav.out) against pressure"
    c = commands.add_parser("plot", help=text, description=text)
    c.add_argument("output_table", help="kemtrav.out of the batch program")
    c.add_argument("-o", "--output", help="figure file, PNG or SVG by its extension (default: kemtrav.png beside "
                   "the input)")
    return parser


def _plot(args) -> int:
    import pathlib
    source = pathlib.Path(args.output_table)
    target = pathlib.Path(args.output) if args.output else source.with_name("kemtrav.png")
    kind = target.suffix.lower().lstrip(".")
    if kind not in ("png", "svg"):
        print(f"kemtrav: {target}: the figure file must end in .png or .svg", file=sys.stderr)
        return 1
    try:
        from . import figures, output_table
        table = output_table.read_output_table(source)
        if table.empty:
            raise ValueError(f"{source}: no rows")
        fig = figures.path_figure(table)
        fig.suptitle(f"{source.name}: {len(table)} steps", fontsize=11)
        fig.savefig(target, format=kind, dpi=150)
    except (OSError, ValueError) as e:
        print(f"kemtrav: {e}", file=sys.stderr)
        return 1
    print(target)
    return 0


def _validate(args) -> int:
    from . import validation
    try:
        rows = validation.model_pressures(validation.read_experiments(args.experiments), threads=args.threads)
        if args.csv:
            rows.to_csv(args.csv, index=False)
    except (OSError, ValueError, KeyError) as e:
        print(f"kemtrav: {e}", file=sys.stderr)
        return 1
    sys.stdout.write(validation.report(rows))
    return 0


def main(argv=None) -> int:
    args = _parser().parse_args(argv)
    if args.command == "validate":
        return _validate(args)
    if args.command == "plot":
        return _plot(args)
    pressure_unit = "bar" if args.bar else "MPa"
    temperature_unit = "K" if args.kelvin else "C"
    # A temperature given in the other unit than the output one.
    if args.T_C is not None:
        T = args.T_C if temperature_unit == "C" else args.T_C + 273.15
    elif args.T_K is not None:
        T = args.T_K if temperature_unit == "K" else args.T_K - 273.15
    else:
        T = None
    try:
        df = tables.read_table(args.table)
        options = dict(temperature_unit=temperature_unit, pressure_unit=pressure_unit,
                       fe3_over_fe_total=args.fe3_fet, ignore=args.ignore, threads=args.threads)
        if args.command == "satp":
            out = tables.saturation_pressure(df, T, **options)
        else:
            if args.P_MPa is not None:
                P = args.P_MPa if pressure_unit == "MPa" else args.P_MPa * 10.0
            elif args.P_bar is not None:
                P = args.P_bar if pressure_unit == "bar" else args.P_bar / 10.0
            else:
                P = None
            out = tables.saturation_state(df, P, T, **options)
    except (OSError, ValueError) as e:
        print(f"kemtrav: {e}", file=sys.stderr)
        return 1
    # Floats as the shortest text that reads back to the same number.
    text = out.to_csv(index=False)
    if args.output:
        with open(args.output, "w", encoding="utf-8") as f:
            f.write(text)
    else:
        sys.stdout.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
