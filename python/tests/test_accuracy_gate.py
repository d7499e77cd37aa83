"""The accuracy gate: every model's saturation pressures against the 578
published experiments (kemtrav.validation.model_pressures), summed up as the
number of experiments with a model pressure, the median and the mean of
|log10(P_model / P_exp)|, and the number within a factor of 2.

The table holds today's values: it freezes them (a regression gate), it does
not show that they are right (the models' reference values do, in
tests/models).  An intended change of a model's numbers updates its row, and
says why in the commit.  The tolerance, 1e-7 of the median and the mean, is
far above what the stopping tests of the models' solves leave (the library's
own model gives its saturation pressures' contents back to 6e-9, the
published models to the rounding) and below what a change of 1 % of one
calibration coefficient makes (2e-5 to 2.5e-3 of them, tried on coefficients
of liu-2005 and of the library's own model); the counts must be equal.
"""

import math

import numpy as np
import pytest

import kemtrav
from kemtrav import validation

TOLERANCE = 1e-7

# Model, experiments with a model pressure, median and mean |log10(P_model / P_exp)|, experiments within a factor 2.
TODAY = [
    ("kemtrav", 577, 0.1480235119, 0.2194568012, 465),
    ("dixon-1997", 578, 0.09543811216, 0.1212227789, 539),
    ("dixon-1997/h2o", 526, 0.1561276035, 0.4425074952, 310),
    ("dixon-1997/co2", 306, 0.1171298049, 0.1575017529, 268),
    ("iacono-marziano-2012", 577, 0.09205021893, 0.2022756886, 438),
    ("iacono-marziano-2012/manuscript", 578, 0.1059129433, 0.2122990436, 437),
    ("iacono-marziano-2012/anhydrous", 578, 0.09103282927, 0.1558333536, 466),
    ("liu-2005", 578, 0.07941974672, 0.12693967, 529),
    ("shishkina-2014", 543, 0.07247660482, 0.1194026538, 489),
    ("moore-1998", 526, 0.1873075267, 0.3996614585, 320),
    ("allison-2019", 306, 0.2934855001, 0.3255757712, 160),
    ("allison-2019/sunset", 306, 0.1199295146, 0.168880991, 251),
    ("allison-2019/sfvf", 306, 0.09828547527, 0.1478224849, 263),
    ("allison-2019/erebus", 306, 0.1217548613, 0.1720809353, 253),
    ("allison-2019/vesuvius", 306, 0.2934855001, 0.3255757712, 160),
    ("allison-2019/etna", 306, 0.2104304227, 0.2567993587, 213),
    ("allison-2019/stromboli", 306, 0.1166851347, 0.1671666593, 253),
    ("allison-2019/sunset-power", 306, 0.169807757, 0.2338704096, 228),
    ("allison-2019/sfvf-power", 306, 0.1177353007, 0.1913626579, 240),
    ("allison-2019/erebus-power", 306, 0.1846549153, 0.2546562998, 217),
    ("allison-2019/vesuvius-power", 306, 0.2438644351, 0.3167924934, 176),
    ("allison-2019/etna-power", 306, 0.1867429659, 0.2446564141, 222),
    ("allison-2019/stromboli-power", 306, 0.1079395618, 0.1577830895, 258),
    ("moore-1998+allison-2019", 578, 0.09552437343, 0.1379851353, 503),
    ("moore-1998+allison-2019/sunset", 578, 0.08158734906, 0.1097958193, 541),
    ("moore-1998+allison-2019/sfvf", 578, 0.08231300561, 0.1145161915, 537),
    ("moore-1998+allison-2019/erebus", 578, 0.08027267424, 0.1087577796, 544),
    ("moore-1998+allison-2019/vesuvius", 578, 0.09552437343, 0.1379851353, 503),
    ("moore-1998+allison-2019/etna", 578, 0.08809553848, 0.122092201, 535),
    ("moore-1998+allison-2019/stromboli", 578, 0.08027267424, 0.1078408296, 543),
    ("moore-1998+allison-2019/sunset-power", 578, 0.07941863536, 0.117074353, 534),
    ("moore-1998+allison-2019/sfvf-power", 578, 0.07924339909, 0.1138524175, 535),
    ("moore-1998+allison-2019/erebus-power", 578, 0.08051407679, 0.1211296073, 530),
    ("moore-1998+allison-2019/vesuvius-power", 578, 0.08712628676, 0.1334770392, 514),
    ("moore-1998+allison-2019/etna-power", 578, 0.07869279191, 0.1155918961, 541),
    ("moore-1998+allison-2019/stromboli-power", 578, 0.072706268, 0.1022417404, 546),
    ("moore-1998+dixon-1997/co2", 578, 0.09192473047, 0.1232030817, 537),
    ("dixon-1997/h2o+allison-2019", 578, 0.1029720709, 0.142727905, 495),
    ("dixon-1997/h2o+allison-2019/sunset", 578, 0.08334563806, 0.1097551902, 538),
    ("dixon-1997/h2o+allison-2019/sfvf", 578, 0.0869565045, 0.1130624572, 535),
    ("dixon-1997/h2o+allison-2019/erebus", 578, 0.08405418228, 0.108956152, 543),
    ("dixon-1997/h2o+allison-2019/vesuvius", 578, 0.1029720709, 0.142727905, 495),
    ("dixon-1997/h2o+allison-2019/etna", 578, 0.09439637749, 0.1252184791, 531),
    ("dixon-1997/h2o+allison-2019/stromboli", 578, 0.08319979923, 0.1078678442, 542),
    ("dixon-1997/h2o+allison-2019/sunset-power", 578, 0.08836813691, 0.1203881103, 525),
    ("dixon-1997/h2o+allison-2019/sfvf-power", 578, 0.08283403996, 0.1149944624, 532),
    ("dixon-1997/h2o+allison-2019/erebus-power", 578, 0.0895765624, 0.1252447722, 519),
    ("dixon-1997/h2o+allison-2019/vesuvius-power", 578, 0.09674436689, 0.139663126, 504),
    ("dixon-1997/h2o+allison-2019/etna-power", 578, 0.08636506853, 0.1195852708, 530),
    ("dixon-1997/h2o+allison-2019/stromboli-power", 578, 0.07555484357, 0.1027571575, 542),
    ("dixon-1997/h2o+dixon-1997/co2", 578, 0.09543811216, 0.1212227789, 539),
]
GATE = {row[0]: row[1:] for row in TODAY}


@pytest.fixture(scope="module")
def experiments():
    return validation.read_experiments()


def accuracy(experiments, model):
    ln = validation.model_pressures(experiments, model=model)["ln_ratio"].to_numpy(float)
    ln = ln[np.isfinite(ln)]
    a = np.abs(ln) / math.log(10.0)
    return a.size, float(np.median(a)), float(np.mean(a)), int(np.sum(np.abs(ln) <= math.log(2.0)))


@pytest.mark.parametrize("model", kemtrav.model_names())
def test_accuracy_against_the_experiments_is_todays(experiments, model):
    n, median, mean, within_2 = accuracy(experiments, model)
    if model not in GATE:
        pytest.skip(f"no gate values for {model}: add ({model!r}, {n}, {median:.10g}, {mean:.10g}, {within_2}) "
                    "to TODAY once its numbers are checked")
    n0, median0, mean0, within_20 = GATE[model]
    assert (n, within_2) == (n0, within_20), model
    assert median == pytest.approx(median0, rel=TOLERANCE, abs=0), model
    assert mean == pytest.approx(mean0, rel=TOLERANCE, abs=0), model


def test_every_gated_model_is_in_the_registry():
    """A model renamed or dropped from the registry leaves the gate with a failure, not in silence."""
    assert sorted(set(GATE) - set(kemtrav.model_names())) == []
