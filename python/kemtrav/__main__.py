"""The command line: calculations on a table of analyses (CSV or Excel).

    python3 -m kemtrav satp analyses.csv --T-C 1200 -o results.csv
    python3 -m kemtrav state analyses.xlsx --P-MPa 200 --T-C 1200 -o results.xlsx
    python3 -m kemtrav fluid analyses.csv --P-MPa 200 --T-C 1200 --xh2o 0.8
    python3 -m kemtrav mc analyses.csv --T-C 1200 --sd SiO2=0.5 --sd H2O=5% --draws 10000 --seed 1
    python3 -m kemtrav path analyses.csv --T-C 1200 --open-fraction 1 -o paths.csv
    python3 -m kemtrav isobars analyses.csv --T-C 1200 --P-MPa 50,100,200 -o isobars.csv
    python3 -m kemtrav validate --csv rows.csv
    python3 -m kemtrav plot kemtrav.out -o figure.png
"""

import argparse
import sys

from . import paths, tables


TABLE_COMMANDS = {
    "satp": "saturation pressure of each analysis (dissolved H2O and CO2)",
    "state": "saturation state of each analysis (total H2O and CO2) at P and T",
    "fluid": "dissolved H2O and CO2 of each melt saturated at P and T with a fluid of given H2O mole fraction",
    "mc": "Monte Carlo percentiles of the saturation pressure of each analysis under analytical errors",
    "path": "decompression path of each analysis (total H2O and CO2), by default from its saturation pressure",
    "isobars": "isobars of each analysis' melt: dissolved H2O and CO2 from pure-H2O to pure-CO2 fluid",
}
# Exit status of a run stopped by Ctrl-C (SIGINT), as a shell reports it: 128 + 2.
INTERRUPTED = 130


def _floats(text: str) -> list:
    """A comma-separated list of numbers."""
    try:
        values = [float(v) for v in text.split(",") if v.strip()]
    except ValueError:
        raise argparse.ArgumentTypeError(f"{text!r} is not a comma-separated list of numbers") from None
    if not values:
        raise argparse.ArgumentTypeError("no numbers")
    return values


def _standard_deviation(text: str):
    """NAME=VALUE: a number, or a percentage such as 5%."""
    name, sep, value = text.partition("=")
    if not sep or not name.strip() or not value.strip():
        raise argparse.ArgumentTypeError(f"{text!r}: give NAME=VALUE, e.g. SiO2=0.5 or H2O=5%")
    value = value.strip()
    if value.endswith("%"):
        return name.strip(), value
    try:
        return name.strip(), float(value)
    except ValueError:
        raise argparse.ArgumentTypeError(f"{text!r}: the value is a number or a percentage such as 5%") from None


def _table_command(c: argparse.ArgumentParser, name: str) -> None:
    c.add_argument("table", help="table of analyses: CSV, or Excel (.xlsx)")
    c.add_argument("-o", "--output", help="file of results, CSV or Excel (.xlsx) by its extension "
                   "(default: CSV on standard output)")
    c.add_argument("--sheet", default=0, help="the sheet of an Excel table, by name or number (default: the first)")
    t = c.add_mutually_exclusive_group()
    t.add_argument("--T-C", type=float, help="temperature of every analysis, degrees C (else the column T_C or T_K)")
    t.add_argument("--T-K", type=float, help="temperature of every analysis, K")
    if name in ("state", "fluid"):
        p = c.add_mutually_exclusive_group()
        p.add_argument("--P-MPa", type=float, help="pressure of every analysis, MPa (else the column P_MPa or P_bar)")
        p.add_argument("--P-bar", type=float, help="pressure of every analysis, bar")
    if name == "isobars":
        p = c.add_mutually_exclusive_group(required=True)
        p.add_argument("--P-MPa", type=_floats, help="pressures of the isobars, MPa, comma-separated")
        p.add_argument("--P-bar", type=_floats, help="pressures of the isobars, bar, comma-separated")
        c.add_argument("--points", type=int, default=21, help="fluid compositions per isobar (default 21)")
    if name == "fluid":
        c.add_argument("--xh2o", type=float, help="H2O mole fraction of the fluid (else the column XH2O_fluid)")
    if name == "path":
        p = c.add_mutually_exclusive_group()
        p.add_argument("--P-start-MPa", type=float, help="start of every path, MPa (default: each analysis' own "
                       "saturation pressure)")
        p.add_argument("--P-start-bar", type=float, help="start of every path, bar")
        c.add_argument("--open-fraction", type=float, default=0.0,
                       help="fraction of the fluid exsolved at each step removed before the next (0 closed, "
                       "1 open; default 0)")
    if name == "mc":
        c.add_argument("--sd", type=_standard_deviation, action="append", default=[], metavar="NAME=VALUE",
                       help="standard deviation of a column: a number in its unit or a percentage (SiO2=0.5, "
                       "H2O=5%%, CO2=10%%, T=20); repeatable")
        c.add_argument("--draws", type=int, default=1000, help="draws per analysis (default 1000)")
        c.add_argument("--seed", type=int, help="seed of the draws (the same seed, the same results)")
        c.add_argument("--percentiles", type=_floats, default=[2.5, 16, 50, 84, 97.5],
                       help="comma-separated (default 2.5,16,50,84,97.5)")
    c.add_argument("--bar", action="store_true", help="write pressures in bar (default MPa)")
    c.add_argument("--kelvin", action="store_true", help="write temperatures in K (default degrees C)")
    c.add_argument("--fe3-fet", type=float, help="Fe3+/FeT of total iron (FeOT) when the table has no such column")
    c.add_argument("--ignore", action="append", default=[], metavar="COLUMN",
                   help="leave out an oxide column the model does not use (P2O5, Cr2O3, ...); repeatable")
    c.add_argument("--threads", type=int, default=0, help="threads (default 0: every CPU)")
    bar = c.add_mutually_exclusive_group()
    bar.add_argument("--progress", dest="progress", action="store_const", const=True, default=None,
                     help="show a progress bar (default: on long runs when standard error is a terminal)")
    bar.add_argument("--no-progress", dest="progress", action="store_const", const=False, help="no progress bar")


def _in_unit(given_in: dict, output_unit: str, convert):
    """The one value given (unit -> value or None) in the output unit."""
    for unit, value in given_in.items():
        if value is not None:
            return value if unit == output_unit else convert(value, unit, output_unit)
    return None


def _temperature(value, unit, to):
    return value + 273.15 if to == "K" else value - 273.15


def _pressure(value, unit, to):
    factor = 10.0 if to == "bar" else 0.1
    return [v * factor for v in value] if isinstance(value, list) else value * factor


def _run_table_command(args) -> int:
    pressure_unit = "bar" if args.bar else "MPa"
    temperature_unit = "K" if args.kelvin else "C"
    T = _in_unit({"C": args.T_C, "K": args.T_K}, temperature_unit, _temperature)
    P = _in_unit({"MPa": getattr(args, "P_MPa", None), "bar": getattr(args, "P_bar", None)}, pressure_unit,
                 _pressure)
    sheet = int(args.sheet) if isinstance(args.sheet, str) and args.sheet.isdigit() else args.sheet
    try:
        df = tables.read_table(args.table, sheet=sheet)
        options = dict(temperature_unit=temperature_unit, pressure_unit=pressure_unit,
                       fe3_over_fe_total=args.fe3_fet, ignore=args.ignore, threads=args.threads,
                       progress=args.progress)
        if args.command == "satp":
            out = tables.saturation_pressure(df, T, **options)
        elif args.command == "state":
            out = tables.saturation_state(df, P, T, **options)
        elif args.command == "fluid":
            out = tables.dissolved_at_fluid(df, P, args.xh2o, T, **options)
        elif args.command == "mc":
            from . import uncertainty
            if args.draws > uncertainty.MAX_DRAWS:
                raise ValueError(f"--draws {args.draws}: at most {uncertainty.MAX_DRAWS} draws per analysis (the "
                                 f"percentiles are exact, over the pressures of all its draws kept in memory)")
            sd = {}
            for key, value in args.sd:
                if key in sd:
                    raise ValueError(f"--sd {key} given twice")
                sd[key] = value
            out = uncertainty.monte_carlo_saturation_pressure(df, T, sd=sd, draws=args.draws, seed=args.seed,
                                                              percentiles=args.percentiles, **options)
        elif args.command == "path":
            start = _in_unit({"MPa": args.P_start_MPa, "bar": args.P_start_bar}, pressure_unit, _pressure)
            out = paths.decompression_paths(df, T, start, open_fraction=args.open_fraction, **options)
        else:
            out = paths.isobars(df, P, T, points=args.points, **options)
        if args.output:
            tables.write_table(out, args.output)
        else:
            # Floats as the shortest text that reads back to the same number.
            sys.stdout.write(out.to_csv(index=False))
    except (OSError, ValueError) as e:
        print(f"kemtrav: {e}", file=sys.stderr)
        return 1
    return 0


def _parser() -> argparse.ArgumentParser:
    parser = argparse.ArgumentParser(
        prog="python3 -m kemtrav",
        description="H2O-CO2 saturation of the analyses of a table, CSV or Excel (oxides and H2O in wt %, CO2 "
        "in ppm); writes the table with the results beside the inputs (paths and isobars: a row per step).",
    )
    commands = parser.add_subparsers(dest="command", required=True)
    for name, text in TABLE_COMMANDS.items():
        _table_command(commands.add_parser(name, help=text, description=text), name)
    text = ("saturation pressure of every published experiment of the package's data (its dissolved H2O and "
            "CO2 at its temperature; an empty H2O or CO2 is read as 0) against its pressure: statistics of "
            "ln(P_model/P_exp) by fluid and by composition, and the 10 worst rows")
    c = commands.add_parser("validate", help=text, description=text)
    c.add_argument("--csv", help="write every experiment's row (P_model_MPa, status, ln_ratio) to this CSV file")
    c.add_argument("--experiments", help="table of experiments (default: $KEMTRAV_EXPERIMENTS, else the "
                   "package's data/experiments.csv)")
    c.add_argument("--figure", metavar="PATH",
                   help="draw the model against the experimental pressures into this figure file, PNG or SVG by "
                   "its extension")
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
    import pathlib
    from . import validation
    kind = pathlib.Path(args.figure).suffix.lower().lstrip(".") if args.figure else None
    if kind not in (None, "png", "svg"):
        print(f"kemtrav: {args.figure}: the figure file must end in .png or .svg", file=sys.stderr)
        return 1
    try:
        rows = validation.model_pressures(validation.read_experiments(args.experiments), threads=args.threads)
        if args.csv:
            rows.to_csv(args.csv, index=False)
        if args.figure:
            validation.validation_figure(rows).savefig(args.figure, format=kind, dpi=150)
    except (OSError, ValueError, KeyError) as e:
        print(f"kemtrav: {e}", file=sys.stderr)
        return 1
    sys.stdout.write(validation.report(rows))
    return 0


def main(argv=None) -> int:
    args = _parser().parse_args(argv)
    try:
        if args.command == "validate":
            return _validate(args)
        if args.command == "plot":
            return _plot(args)
        return _run_table_command(args)
    except KeyboardInterrupt:
        # Ctrl-C: the calculations stop between two chunks; no traceback.
        print("kemtrav: interrupted", file=sys.stderr)
        return INTERRUPTED


if __name__ == "__main__":
    sys.exit(main())
