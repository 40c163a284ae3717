#!/usr/bin/python3
"""Trains the distance estimator on features exported by quillaro-listen-corpus and writes
the model as C++ tables (listen/EstimatorModel.cpp), deterministically from a seed.

    train.py DATADIR [--seed N] [--out listen/EstimatorModel.cpp] [--test]

DATADIR holds train.csv, validation.csv and, for --test, test.csv. Model choices are
made on the validation split only; --test measures the test split once, at the end.
"""
import argparse
import csv
import sys

import numpy as np
from sklearn.neural_network import MLPRegressor

META = ["split", "index", "category", "source", "distance", "rt60", "noise_db", "gain_db", "active_seconds", "verdict"]
ROOM_CLASSES = [("RT60 < 0.3 s", 0, 0.3), ("RT60 0.3-0.6 s", 0.3, 0.6), ("RT60 0.6-1.2 s", 0.6, 1.2), ("RT60 > 1.2 s", 1.2, 99)]
DISTANCE_RANGES = [("< 1 m", 0, 1), ("1-3 m", 1, 3), ("3-7 m", 3, 7), ("> 7 m", 7, 99)]
RANGE_BIN_UPPER = [0.0, 2.0]  # log2 metres: estimates below 1 m, 1 to 4 m, above 4 m


def load(path, count=0):
    with open(path) as f:
        rows = list(csv.reader(f))
    header, rows = rows[0], rows[1:]
    rows = [r for r in rows if len(r) == len(header)]  # a file still being written ends mid-row
    if count:
        rows = rows[:count]
    end = header.index("estimate_metres") if "estimate_metres" in header else len(header)
    names = header[len(META):end]
    kept = [r for r in rows if r[9] == "0"]  # estimated, not refused
    data = {
        "category": np.array([r[2] for r in kept]),
        "source": np.array([r[3] for r in kept]),
        "distance": np.array([float(r[4]) for r in kept]),
        "rt60": np.array([float(r[5]) for r in kept]),
        "X": np.array([[float(v) for v in r[len(META):end]] for r in kept], dtype=np.float32),
        "built_in": np.array([float(r[end]) if end < len(r) else 0.0 for r in kept]),
        # The room's and the microphone's truth, for measuring what the material allows; never a feature.
        "drr_db": np.array([float(r[end + 1]) if end + 2 < len(r) else np.nan for r in kept]),
        "pressure_share": np.array([float(r[end + 2]) if end + 2 < len(r) else np.nan for r in kept]),
        "refused": len(rows) - len(kept),
        "total": len(rows),
    }
    return names, data


def figures(true, estimate):
    ratio = np.maximum(true / estimate, estimate / true)
    error = np.log2(estimate / true)
    return {
        "n": len(true),
        "x1.5": float(np.mean(ratio <= 1.5)) if len(true) else float("nan"),
        "x2": float(np.mean(ratio <= 2.0)) if len(true) else float("nan"),
        "median_err_oct": float(np.median(np.abs(error))) if len(true) else float("nan"),
        "median_bias_oct": float(np.median(error)) if len(true) else float("nan"),
    }


def report(title, data, estimate, out=sys.stdout):
    true = data["distance"]

    def line(name, mask):
        f = figures(true[mask], estimate[mask])
        print(f"  {name:<16} n={f['n']:4d}  within x1.5 {100 * f['x1.5']:5.1f} %  within x2 {100 * f['x2']:5.1f} %  "
              f"median error {f['median_err_oct']:.2f} oct  median bias {f['median_bias_oct']:+.2f} oct", file=out)

    print(f"{title}: {data['total']} clips, {data['refused']} refused", file=out)
    line("all", np.ones(len(true), bool))
    for name, lo, hi in ROOM_CLASSES:
        line(name, (data["rt60"] >= lo) & (data["rt60"] < hi))
    for name, lo, hi in DISTANCE_RANGES:
        line(name, (true >= lo) & (true < hi))
    line("speech", data["category"] == "speech")
    line("other", data["category"] != "speech")
    for c in ("instrument", "synthetic"):
        line(c, data["category"] == c)


def single(values):
    """The values as the C++ tables hold them, in single precision."""
    return np.asarray(values, dtype=np.float32).astype(np.float64)


class Model:
    """A few small networks, each mapping the features to log2 of the distance; the answer
    is their mean. Chosen on the validation split: four networks of 64 and 32 units do as
    well as larger ones, or as boosted trees beside them, in a fraction of the tables."""

    NUM_NETWORKS = 4
    CLAMP = 6.0  # standardised features beyond this many deviations are held there

    def __init__(self, seed):
        self.networks = [MLPRegressor(hidden_layer_sizes=(64, 32), alpha=1e-3, max_iter=200, early_stopping=True,
                                      validation_fraction=0.1, n_iter_no_change=15, random_state=seed * 10 + i)
                         for i in range(self.NUM_NETWORKS)]

    def standardised(self, X):
        return np.clip((np.asarray(X, dtype=np.float64) - self.mean) / self.scale, -self.CLAMP, self.CLAMP)

    def fit(self, X, y):
        X = np.asarray(X, dtype=np.float64)
        scale = X.std(axis=0)
        scale[scale == 0.0] = 1.0
        self.mean, self.scale = single(X.mean(axis=0)), single(scale)
        for n in self.networks:
            n.fit(self.standardised(X), y)
            # What is shipped is what predicts here.
            n.coefs_ = [single(w) for w in n.coefs_]
            n.intercepts_ = [single(b) for b in n.intercepts_]
        return self

    def predict(self, X):
        return np.mean([n.predict(self.standardised(X)) for n in self.networks], axis=0)


def range_table(estimate_log2, true_log2):
    edges = [-np.inf] + RANGE_BIN_UPPER + [np.inf]
    low, high = [], []
    for b in range(len(edges) - 1):
        mask = (estimate_log2 > edges[b]) & (estimate_log2 <= edges[b + 1])
        error = true_log2[mask] - estimate_log2[mask]
        if len(error) < 20:
            error = true_log2 - estimate_log2
        # The middle two thirds of the validation errors.
        low.append(float(np.percentile(error, 16.7)))
        high.append(float(np.percentile(error, 83.3)))
    return low, high


def stretched(raw, stretch):
    centre, below, above = stretch
    return centre + np.where(raw > centre, above, below) * (raw - centre)


def choose_stretch(raw, data):
    """Stretch factors below and above the median estimate, chosen on the validation split: the
    most clips within a factor 1.5 among the choices that keep every distance range and room
    class at 35 % or more, or, if none does, the best worst group."""
    true_log2 = np.log2(data["distance"])
    groups = [(data["distance"] >= lo) & (data["distance"] < hi) for _, lo, hi in DISTANCE_RANGES]
    groups += [(data["rt60"] >= lo) & (data["rt60"] < hi) for _, lo, hi in ROOM_CLASSES]
    centre = float(np.median(raw))
    best = None
    for below in np.arange(1.0, 1.41, 0.1):
        for above in np.arange(1.0, 2.01, 0.1):
            stretch = (centre, float(round(below, 2)), float(round(above, 2)))
            estimate = np.log2(np.clip(2.0 ** stretched(raw, stretch), 0.25, 15.0))
            hit = np.abs(estimate - true_log2) <= np.log2(1.5)
            worst = min(float(np.mean(hit[g])) for g in groups if g.any())
            key = (worst >= 0.35, float(np.mean(hit)) if worst >= 0.35 else worst)
            if best is None or key > best[0]:
                best = (key, stretch)
    return best[1]


def write_cpp(path, model, names, low, high, stretch, description):
    def number(x):
        return repr(float(x))

    def singles(values):
        return ",".join(str(np.float32(x)) + "f" for x in np.ravel(values))

    # DenseNetwork keeps a layer's values on the stack, up to widestLayer of them.
    widest = max(max(w.shape) for n in model.networks for w in n.coefs_)
    assert widest <= 256, f"a layer of {widest} values is wider than DenseNetwork::widestLayer"

    with open(path, "w") as f:
        f.write("// Generated by tools/listen/train.py; do not edit. " + description + "\n")
        f.write('#include "listen/EstimatorModel.h"\n\nnamespace quillaro::listen\n{\nnamespace\n{\n')
        f.write("// Features, in order: " + ", ".join(names) + ".\n")
        f.write("const float featureMean[] { " + singles(model.mean) + " };\n")
        f.write("const float featureScale[] { " + singles(model.scale) + " };\n")
        for i, network in enumerate(model.networks):
            for l, (w, b) in enumerate(zip(network.coefs_, network.intercepts_)):
                f.write(f"const float weights{i}_{l}[] {{\n" + singles(w) + "\n};\n")
                f.write(f"const float biases{i}_{l}[] {{ " + singles(b) + " };\n")
            layers = ", ".join(f"{{ {w.shape[0]}, {w.shape[1]}, weights{i}_{l}, biases{i}_{l} }}"
                               for l, (w, b) in enumerate(zip(network.coefs_, network.intercepts_)))
            f.write(f"const DenseNetwork::Layer layers{i}[] {{ {layers} }};\n")
        f.write("const DenseNetwork trainedNetworks[] {\n")
        for i, network in enumerate(model.networks):
            f.write(f"    {{ featureMean, featureScale, {number(model.CLAMP)}, layers{i}, {len(network.coefs_)} }},\n")
        f.write("};\n")
        f.write("const double rangeBinUpper[] { " + ", ".join(number(x) for x in RANGE_BIN_UPPER + [1e9]) + " };\n")
        f.write("const double rangeLow[] { " + ", ".join(number(x) for x in low) + " };\n")
        f.write("const double rangeHigh[] { " + ", ".join(number(x) for x in high) + " };\n")
        f.write("} // namespace\n\nconst EstimatorModel& EstimatorModel::trained()\n{\n")
        f.write(f"    static const EstimatorModel model {{ trainedNetworks, {len(model.networks)}, {len(names)}, "
                f"{number(stretch[0])}, {number(stretch[1])}, {number(stretch[2])}, "
                f"{len(low)}, rangeBinUpper, rangeLow, rangeHigh, \"{description}\" }};\n")
        f.write("    return model;\n}\n} // namespace quillaro::listen\n")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("datadir")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--out", default=None)
    parser.add_argument("--test", action="store_true", help="also measure the test split (once, at the end)")
    parser.add_argument("--train-count", type=int, default=0, help="use only the first N training clips")
    parser.add_argument("--check", default=None,
                        help="a CSV exported by a build with the written tables: its estimates must match this model's")
    args = parser.parse_args()

    names, train = load(f"{args.datadir}/train.csv", args.train_count)
    _, validation = load(f"{args.datadir}/validation.csv")
    model = Model(args.seed).fit(train["X"], np.log2(train["distance"]))

    raw = model.predict(validation["X"])
    stretch = choose_stretch(raw, validation)
    print(f"stretch around {2 ** stretch[0]:.2f} m by {stretch[1]:.2f} below and {stretch[2]:.2f} above")
    val_log2 = stretched(raw, stretch)
    report("validation", validation, np.clip(2.0 ** val_log2, 0.25, 15.0))
    median_guess = np.full(len(validation["distance"]), float(np.median(train["distance"])))
    f = figures(validation["distance"], median_guess)
    print(f"  always the training median ({np.median(train['distance']):.2f} m): within x1.5 {100 * f['x1.5']:.1f} %, "
          f"within x2 {100 * f['x2']:.1f} %")

    low, high = range_table(val_log2, np.log2(validation["distance"]))
    print("range (log2) per estimate bin:", [f"{a:+.2f}..{b:+.2f}" for a, b in zip(low, high)])

    if args.out:
        description = (f"seed {args.seed}, {len(model.networks)} networks of "
                       f"{'x'.join(str(n) for n in model.networks[0].hidden_layer_sizes)}, "
                       f"{len(train['distance'])} training clips")
        write_cpp(args.out, model, names, low, high, stretch, description)
        print("wrote", args.out)

    if args.check:
        _, check = load(args.check)
        mine = np.clip(2.0 ** stretched(model.predict(check["X"]), stretch), 0.25, 15.0)
        worst = float(np.max(np.abs(mine / check["built_in"] - 1.0)))
        print(f"check: {len(mine)} clips, largest difference between the C++ tables and this model {100 * worst:.5f} %")
        if worst > 1e-5:
            sys.exit("check failed: the C++ tables do not predict what was trained")

    if args.test:
        _, test = load(f"{args.datadir}/test.csv")
        report("test", test, np.clip(2.0 ** stretched(model.predict(test["X"]), stretch), 0.25, 15.0))


if __name__ == "__main__":
    main()
