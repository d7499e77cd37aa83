"""The command line: calculations on a table of analyses (CSV or Excel).

    python3 -m kemtrav satp analyses.csv --T-C 1200 -o results.csv
    python3 -m kemtrav state analyses.xlsx --P-MPa 200 --T-C 1200 -o results.xlsx
    python3 -m kemtrav fluid analyses.csv --P-MPa 200 --T-C 1200 --xh2o 0.8
    python3 -m kemtrav mc analyses.csv --T-C 1200 --sd SiO2=0.5 --sd H2O=5% --draws 10000 --seed 1
    python3 -m kemtrav path analyses.csv --T-C 1200 --open-fraction 1 -o paths.csv
    python3 -m kemtrav isobars analyses.csv --T-C 1200 --P-MPa 50,100,200 -o isobars.csv
    python3 -m kemtrav validate --csv rows.csv
    python3 -m kemtrav plot kemtrav.out -o figure.png
    python3 -m kemtrav diagram analyses.csv --T-C 1200 --P-MPa 50,100,200 -o diagram.png
    python3 -m kemtrav satp inclusions.csv --model all -o all_models.csv
    python3 -m kemtrav compare inclusions.csv --T-C 1180 -o compare.png
"""

import argparse
import decimal
import os
import pathlib
import signal
import sys
import threading
import warnings

from . import __version__, checks, output, paths, plotting, tables, uncertainty, units, validation


TABLE_COMMANDS = {
    "satp": "saturation pressure of each analysis (dissolved H2O and CO2)",
    "state": "saturation state of each analysis (total H2O and CO2) at P and T",
    "fluid": "dissolved H2O and CO2 of each melt saturated at P and T with a fluid of given H2O mole fraction",
    "mc": "Monte Carlo percentiles of the saturation pressure of each analysis under analytical errors",
    "path": "decompression path of each analysis (total H2O and CO2), by default from its saturation pressure",
    "isobars": "isobars of each analysis' melt: dissolved H2O and CO2 from pure-H2O to pure-CO2 fluid",
    "compare": "figure of the saturation pressure of each analysis by every model (--model: by default all), "
               "filled inside each model's calibration ranges and open outside",
}
# Exit status of a run stopped by Ctrl-C (SIGINT), as a shell reports it: 128 + 2.
INTERRUPTED = 130


MODEL_HELP = ("the solubility model: kemtrav (the library's own, the default), dixon-1997, iacono-marziano-2012 "
              "(or /manuscript, /anhydrous), liu-2005, shishkina-2014, moore-1998 (H2O alone), allison-2019 "
              "(CO2 alone; /etna, /sunset-power, ...), moore-1998+allison-2019 (a water and a carbon model in one "
              "fluid); a comma list, or 'all' for one column set per model (P_MPa_dixon-1997, ...)")


def _floats(text: str) -> list:
    """A comma-separated list of numbers."""
    try:
        values = [float(v) for v in text.split(",") if v.strip()]
    except ValueError:
        raise argparse.ArgumentTypeError(f"{text!r} is not a comma-separated list of numbers") from None
    if not values:
        raise argparse.ArgumentTypeError("no numbers")
    return values


def _standard_deviations(text: str) -> list:
    """NAME=VALUE[,NAME=VALUE...]: each value a number, or a percentage such as 5%."""
    pairs = []
    for item in (part for part in text.split(",") if part.strip()):
        name, sep, value = item.partition("=")
        if not sep or not name.strip() or not value.strip():
            raise argparse.ArgumentTypeError(f"{item!r}: give NAME=VALUE, e.g. SiO2=0.5 or H2O=5%")
        value = value.strip()
        if value.endswith("%"):
            pairs.append((name.strip(), value))
            continue
        try:
            pairs.append((name.strip(), float(value)))
        except ValueError:
            pairs.append((name.strip(), value))  # the name of a column of standard deviations (CO2_ppm_err)
    if not pairs:
        raise argparse.ArgumentTypeError("give NAME=VALUE, e.g. SiO2=0.5 or H2O=5%")
    return pairs


def _table_command(c: argparse.ArgumentParser, name: str) -> None:
    c.add_argument("table", help="table of analyses: CSV, or Excel (.xlsx)")
    if name == "compare":
        c.add_argument("-o", "--output", required=True, help="figure file, PNG or SVG by its extension")
        c.add_argument("--csv", help="also write the table of every model's saturation pressures, CSV or Excel "
                       "(.xlsx) by its extension")
        c.add_argument("--log", action="store_true", help="a logarithmic pressure axis")
    else:
        c.add_argument("-o", "--output", help="file of results, CSV or Excel (.xlsx) by its extension "
                       "(default: CSV on standard output); replaced only once complete")
        c.add_argument("--meta", metavar="FILE", help="also write what made the table (version, command line, "
                       "inputs with their SHA-256) to this JSON file")
    c.add_argument("--sheet", default=0, help="the sheet of an Excel table, by name or number (default: the first)")
    c.add_argument("--header-row", type=int, metavar="N", help="the row of the table's header (its line of a CSV "
                   "file, its row of a sheet, from 1; default: the first, passing over title rows above it)")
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
    if name == "satp":
        c.add_argument("--xh2o", type=float, help="fixed fluid of a model of one volatile: its H2O mole fraction "
                       "(moore-1998, default 1), the CO2 fraction being the rest (allison-2019, default 0)")
    if name == "path":
        p = c.add_mutually_exclusive_group()
        p.add_argument("--P-start-MPa", type=float, help="start of every path, MPa (default: each analysis' own "
                       "saturation pressure)")
        p.add_argument("--P-start-bar", type=float, help="start of every path, bar")
        c.add_argument("--open-fraction", type=float, default=0.0,
                       help="fraction of the fluid exsolved at each step removed before the next (0 closed, "
                       "1 open; default 0)")
    if name == "mc":
        c.add_argument("--sd", type=_standard_deviations, action="append", default=[], metavar="NAME=VALUE",
                       help="standard deviation of a column: a number in its unit (absolute: H2O=0.2 is 0.2 wt%%) "
                       "or a percentage of the value (H2O=5%%); SiO2=0.5, CO2=10%%, T=20; repeatable, or "
                       "comma-separated")
        c.add_argument("--sd-columns", action="store_true", help="take the table's columns of errors (SiO2_err, "
                       "CO2_ppm_err, H2O (1σ), Fe3+/FeT_err; 2σ columns halved) as the standard deviations")
        c.add_argument("--draws", type=int, default=1000, help="draws per analysis (default 1000)")
        c.add_argument("--seed", type=int, help="seed of the draws (the same seed, the same results)")
        c.add_argument("--percentiles", type=_floats, default=[2.5, 16, 50, 84, 97.5],
                       help="comma-separated (default 2.5,16,50,84,97.5)")
    if name in ("path", "mc"):
        c.add_argument("--sample", action="append", metavar="NAME", help="only the analyses of this sample (by "
                       "its name in the column Sample, Name, ... or its row number); repeatable, or comma-separated")
    c.add_argument("--model", default=None, help=MODEL_HELP)
    if name == "satp":
        c.add_argument("--figure", metavar="PATH", help="also draw the saturation pressure of each analysis by each "
                       "model named (filled inside the model's calibration, open outside) into this figure file, "
                       "PNG or SVG by its extension")
    c.add_argument("--bar", action="store_true", help="write pressures in bar (default MPa)")
    c.add_argument("--kelvin", action="store_true", help="write temperatures in K (default degrees C)")
    c.add_argument("--fe3-fet", type=float,
                   help="Fe3+/FeT of total iron (FeOT, FeO*, FeOt): needed when the table gives total iron without "
                   "an Fe3+/FeT column (no default: it changes the results; 0 for all iron ferrous)")
    c.add_argument("--ignore", action="append", default=[], metavar="COLUMN",
                   help="leave out a column the calculations would read or refuse (an oxide the model does not "
                   "know, such as Nb2O5; P2O5, Cr2O3, Cl, LOI, ... are left out by a model without a term for "
                   "them); repeatable, or comma-separated (--ignore Nb2O5,WO3)")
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


# A pressure given in the other unit, converted in decimal from the number
# as typed, so that 1001 bar is 100.1 MPa, not 100.10000000000001.
def _pressure(value, unit, to):
    if isinstance(value, list):
        return [_pressure(v, unit, to) for v in value]
    given = decimal.Decimal(repr(value))
    return float(given * 10 if to == "bar" else given / 10)


def _run_table_command(args) -> int:
    pressure_unit = "bar" if args.bar else "MPa"
    temperature_unit = "K" if args.kelvin else "C"
    # The temperature goes to the calculations in the unit it was given in,
    # so that the library gets the number as typed; the output's unit only
    # changes how the table writes it.
    T = None
    given_T = {"T_C": args.T_C} if args.T_C is not None else ({"T_K": args.T_K} if args.T_K is not None else {})
    P = _in_unit({"MPa": getattr(args, "P_MPa", None), "bar": getattr(args, "P_bar", None)}, pressure_unit,
                 _pressure)
    try:
        figure = args.output if args.command == "compare" else getattr(args, "figure", None)
        kind = _figure_kind(pathlib.Path(figure)) if figure else None
        for table_name in (getattr(args, "csv", None), None if args.command == "compare" else args.output):
            if table_name:
                output.check_table_name(table_name)
        targets = output.prepare([(args.output, "-o"), (getattr(args, "meta", None), "--meta"),
                                  (getattr(args, "figure", None), "--figure"), (getattr(args, "csv", None), "--csv")],
                                 inputs=[args.table])
        # The input's SHA-256 for --meta is that of the bytes read, taken as they are read: a pipe is read once.
        df = tables.read_table(args.table, sheet=_sheet(args.sheet), sha256=bool(getattr(args, "meta", None)),
                               header_row=args.header_row)
        if getattr(args, "sample", None):
            df = tables.select_samples(df, args.sample)
        options = dict(temperature_unit=temperature_unit, pressure_unit=pressure_unit,
                       fe3_over_fe_total=args.fe3_fet, ignore=args.ignore, threads=args.threads,
                       progress=args.progress, model=args.model, **given_T)
        if args.command == "satp":
            out = tables.saturation_pressure(df, T, XH2O_fluid=args.xh2o, **options)
            if args.figure:
                from . import figures
                output.save_figure(figures.model_comparison_figure(out, name=pathlib.Path(args.table).name),
                                   targets["--figure"], kind)
                # On standard error: standard output may be the table.
                print(f"kemtrav: figure written to {args.figure}", file=sys.stderr)
        elif args.command == "state":
            out = tables.saturation_state(df, P, T, **options)
        elif args.command == "fluid":
            out = tables.dissolved_at_fluid(df, P, args.xh2o, T, **options)
        elif args.command == "mc":
            if args.draws > uncertainty.MAX_DRAWS:
                raise ValueError(f"--draws {args.draws}: at most {uncertainty.MAX_DRAWS} draws per analysis (the "
                                 f"percentiles are exact, over the pressures of all its draws kept in memory)")
            sd = {}
            for key, value in (pair for pairs in args.sd for pair in pairs):
                if key in sd:
                    raise ValueError(f"--sd {key} given twice")
                sd[key] = value
            out = uncertainty.monte_carlo_saturation_pressure(df, T, sd=sd, draws=args.draws, seed=args.seed,
                                                              percentiles=args.percentiles,
                                                              sd_columns=args.sd_columns, **options)
        elif args.command == "compare":
            from . import figures
            options["model"] = args.model or "all"
            out = tables.saturation_pressure(df, T, **options)
            output.save_figure(figures.model_comparison_figure(out, name=pathlib.Path(args.table).name, log=args.log),
                               targets["-o"], kind)
            if args.csv:
                output.write_table(out, targets["--csv"], output.metadata(args.argv, out))
            print(args.output)
        elif args.command == "path":
            start = _in_unit({"MPa": args.P_start_MPa, "bar": args.P_start_bar}, pressure_unit, _pressure)
            out = paths.decompression_paths(df, T, start, open_fraction=args.open_fraction, **options)
        else:
            out = paths.isobars(df, P, T, points=args.points, **options)
        meta = output.metadata(args.argv, out)
        if getattr(args, "meta", None):
            meta["inputs"] = [{"path": str(args.table), "sha256": df.attrs["kemtrav_source"]["sha256"]}]
        if args.command == "compare":
            pass
        elif args.output:
            output.write_table(out, targets["-o"], meta)
        else:
            # Floats as the shortest text that reads back to the same number.
            sys.stdout.write(output.csv_text(out))
            sys.stdout.flush()
        if getattr(args, "meta", None):
            output.write_metadata(meta, targets["--meta"])
    except (output.ClosedOutput, BrokenPipeError):
        raise
    except (OSError, ValueError, TypeError) as e:
        return _failed(tables.in_command_line_terms(e), e)
    # One line per kind of warning; the rows' own are in the column warnings.
    for line in checks.summary_lines(out, command_line=True):
        print(f"kemtrav: warning: {line}", file=sys.stderr)
    return 0


def _parser() -> argparse.ArgumentParser:
    parser = argparse.ArgumentParser(
        prog="python3 -m kemtrav",
        description="H2O-CO2 saturation of the analyses of a table, CSV or Excel (oxides and H2O in wt %, CO2 "
        "in ppm); writes the table with the results beside the inputs (paths and isobars: a row per step).",
    )
    parser.add_argument("--version", action="version", version=f"kemtrav {__version__}")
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
    c.add_argument("--model", default="kemtrav",
                   help="the solubility model (default kemtrav, the library's own; or dixon-1997, "
                   "iacono-marziano-2012, liu-2005, shishkina-2014, moore-1998, allison-2019, "
                   "moore-1998+allison-2019, ..., a comma list, or 'all': the statistics of "
                   "every model inside and outside its calibration, and one panel per model in the figure)")
    text = ("figure of a file of results: kemtrav.out of the batch program, or a CSV or Excel table of the path "
            "command; a decompression path against pressure, a temperature path against temperature, or "
            "independent records (saturation pressures or states of many melts) as one point each")
    c = commands.add_parser("plot", help=text, description=text)
    c.add_argument("output_table", metavar="FILE", help="kemtrav.out of the batch program, or a table (.csv, .xlsx) "
                   "of the path command")
    c.add_argument("-o", "--output", help="figure file, PNG or SVG by its extension (default: the input's name "
                   "with .png, kemtrav.png for kemtrav.out)")
    c.add_argument("--kind", choices=["decompression", "temperature", "records"],
                   help="the kind of figure, when the file's rows do not tell it (default: read from the rows)")
    c.add_argument("--sheet", default=0, help="the sheet of an Excel table, by name or number (default: the first)")
    text = ("H2O-CO2 diagram of a table of analyses: isobars and isopleths of the melt of one sample (--sample) or "
            "of the mean melt of the table, the samples as labelled points, optionally their degassing paths")
    c = commands.add_parser("diagram", help=text, description=text)
    c.add_argument("table", help="table of analyses: CSV, or Excel (.xlsx); oxides and H2O in wt %%, CO2 in ppm")
    c.add_argument("-o", "--output", required=True, help="figure file, PNG or SVG by its extension")
    c.add_argument("--sheet", default=0, help="the sheet of an Excel table, by name or number (default: the first)")
    c.add_argument("--header-row", type=int, metavar="N", help="the row of the table's header (its line of a CSV "
                   "file, its row of a sheet, from 1; default: the first, passing over title rows above it)")
    t = c.add_mutually_exclusive_group()
    t.add_argument("--T-C", type=float, help="temperature, degrees C (default: the sample's column T_C or T_K, or "
                   "the table's when all its rows have one temperature)")
    t.add_argument("--T-K", type=float, help="temperature, K")
    p = c.add_mutually_exclusive_group(required=True)
    p.add_argument("--P-MPa", type=_floats, help="pressures of the isobars, MPa, comma-separated")
    p.add_argument("--P-bar", type=_floats, help="pressures of the isobars, bar, comma-separated")
    c.add_argument("--sample", action="append", metavar="NAME", help="draw the isobars and isopleths of this "
                   "sample's melt (by its name in the column Sample, Name, ... or its row number; default: the mean "
                   "melt of the table); repeatable or comma-separated: only these samples, on the isobars of their "
                   "mean melt")
    c.add_argument("--isopleths", type=_floats, default=[0.2, 0.4, 0.6, 0.8],
                   help="H2O mole fractions of the fluid of the isopleths, comma-separated (default 0.2,0.4,0.6,0.8)")
    c.add_argument("--paths", action="store_true", help="draw the degassing path of the sample (--sample), or of "
                   "every sample, from its saturation pressure with its own melt")
    c.add_argument("--open-fraction", type=float, default=0.0,
                   help="fraction of the fluid removed at each step of the paths (0 closed, 1 open; default 0)")
    c.add_argument("--model", default=None, help=MODEL_HELP.replace("one column set per model (P_MPa_dixon-1997, "
                   "...)", "the isobars of every model on one figure, labelled by model"))
    c.add_argument("--fe3-fet", type=float, help="Fe3+/FeT of total iron (FeOT) when the table has no such column")
    c.add_argument("--ignore", action="append", default=[], metavar="COLUMN",
                   help="leave out a column the calculations would read or refuse (an oxide the model does not "
                   "know, such as Nb2O5); repeatable")
    c.add_argument("--threads", type=int, default=0, help="threads (default 0: every CPU)")
    return parser


def _figure_kind(target) -> str:
    kind = target.suffix.lower().lstrip(".")
    if kind not in ("png", "svg"):
        raise ValueError(f"{target}: the figure file must end in .png or .svg")
    return kind


def _failed(message, error) -> int:
    """Reports an error on one line; the exit status: 2 for an output that
    is an input or another output (nothing was touched), else 1."""
    print(f"kemtrav: {message}", file=sys.stderr)
    return 2 if isinstance(error, output.SameFile) else 1


def _sheet(text):
    return int(text) if isinstance(text, str) and text.isdigit() else text


def _plot(args) -> int:
    source = pathlib.Path(args.output_table)
    if args.output:
        target = pathlib.Path(args.output)
    else:
        target = source.with_name("kemtrav.png") if source.name == "kemtrav.out" else source.with_suffix(".png")
    try:
        kind = _figure_kind(target)
        targets = output.prepare([(target, "-o")], inputs=[source])
        what, table = plotting.read_results(source, sheet=_sheet(args.sheet))
        try:
            fig, _ = plotting.figure(what, table, args.kind, name=source.name)
        except plotting.AmbiguousKind as e:
            raise ValueError(f"{source}: {e}") from None
        output.save_figure(fig, targets["-o"], kind)
    except (OSError, ValueError) as e:
        return _failed(e, e)
    print(target)
    return 0


def _diagram(args) -> int:
    target = pathlib.Path(args.output)
    try:
        kind = _figure_kind(target)
        targets = output.prepare([(target, "-o")], inputs=[args.table])
        from . import diagram
        T = {"C": args.T_C} if args.T_C is not None else {"K": args.T_K} if args.T_K is not None else {}
        P_MPa = args.P_MPa if args.P_MPa is not None else [units.between(p, "bar", "MPa") for p in args.P_bar]
        df = tables.read_table(args.table, sheet=_sheet(args.sheet), header_row=args.header_row)
        sample = tables.name_list(args.sample)
        if len(sample) > 1:
            df, sample = tables.select_samples(df, sample), None
        else:
            sample = sample[0] if sample else None
        with warnings.catch_warnings(record=True) as said:
            warnings.simplefilter("always", diagram.MixedMeltWarning)
            ax = diagram.diagram(df, P_MPa, T, sample=sample, isopleths=args.isopleths, paths=args.paths,
                                 open_fraction=args.open_fraction, fe3_over_fe_total=args.fe3_fet,
                                 ignore=args.ignore, threads=args.threads, source=pathlib.Path(args.table).name,
                                 model=args.model)
        for w in said:
            print(f"kemtrav: warning: {w.message}", file=sys.stderr)
        output.save_figure(ax.figure, targets["-o"], kind)
    except (OSError, ValueError) as e:
        return _failed(e, e)
    print(target)
    return 0


def _validate(args) -> int:
    kind = pathlib.Path(args.figure).suffix.lower().lstrip(".") if args.figure else None
    if kind not in (None, "png", "svg"):
        print(f"kemtrav: {args.figure}: the figure file must end in .png or .svg", file=sys.stderr)
        return 1
    try:
        several = args.model == "all" or "," in args.model
        model = args.model if not several or args.model == "all" else args.model.split(",")
        experiments = validation.experiments_path(args.experiments)
        targets = output.prepare([(args.csv, "--csv"), (args.figure, "--figure")], inputs=[experiments])
        rows = validation.model_pressures(validation.read_experiments(experiments), threads=args.threads,
                                          model=model)
        if args.csv:
            output.write_csv(rows, targets["--csv"])
        if args.figure:
            figure = validation.model_comparison_figure(rows) if several else validation.validation_figure(rows)
            output.save_figure(figure, targets["--figure"], kind)
    except (OSError, ValueError, KeyError) as e:
        return _failed(e, e)
    sys.stdout.write(validation.model_report(rows) if several else validation.report(rows))
    return 0


class _Stopped(BaseException):
    """SIGTERM or SIGHUP: the run ends as after Ctrl-C."""


def _stop(signum, frame):
    raise _Stopped(signum)


def main(argv=None) -> int:
    argv = sys.argv[1:] if argv is None else list(argv)
    output.guard_standard_output()
    if threading.current_thread() is threading.main_thread():
        for signum in (signal.SIGTERM, signal.SIGHUP):
            signal.signal(signum, _stop)
    try:
        args = _parser().parse_args(argv)
        args.argv = argv
        if args.command == "validate":
            return _validate(args)
        if args.command == "plot":
            return _plot(args)
        if args.command == "diagram":
            return _diagram(args)
        return _run_table_command(args)
    except output.ClosedOutput as e:
        print(f"kemtrav: {e}", file=sys.stderr)
        return 2
    except BrokenPipeError:
        # The reader of standard output went away (`| head`): no traceback, and
        # none either when Python flushes standard output at exit.
        os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
        print("kemtrav: standard output was closed by its reader before the end", file=sys.stderr)
        return 2
    except MemoryError:
        print("kemtrav: out of memory: the run needs more memory than the process may have (ulimit -v?); any "
              "result file not complete was left as it was", file=sys.stderr)
        return 1
    except KeyboardInterrupt:
        # Ctrl-C: the calculations stop between two chunks; no traceback.
        print("kemtrav: interrupted; any result file not complete was left as it was", file=sys.stderr)
        return INTERRUPTED
    except _Stopped as e:
        print(f"kemtrav: stopped by signal {e.args[0]}; any result file not complete was left as it was",
              file=sys.stderr)
        return 128 + e.args[0]


if __name__ == "__main__":
    sys.exit(main())
