#!/usr/bin/python3
"""Measures the distance estimator on material it never learnt: rooms of two simulators built
on different assumptions, recording chains that vary as real ones do, omni and cardioid
microphones, and plucked, bowed and drum sources (tools/listen/measure-other-rooms.sh makes it).

    other_rooms.py DATADIR [--seed N] [--test]

DATADIR holds, for each room simulator S (image, stochastic), train-S.csv, validation-S.csv,
cross-S.csv and test-S.csv. On the validation splits it reports the shipped model (the estimates
the export recorded) by microphone; what the rooms' own figures allow (boosted trees given each
take's true direct-to-reverberant ratio and reverberation time); and how well the features tell
the microphone. --test, once, at the end: the shipped model on both test splits; a model trained
on one simulator alone, measured on the other's cross split, both ways; a model trained on
both, on validation and on both test splits; and one trained on the omni takes alone, on the
omni validation takes.
"""
import argparse
import sys

import numpy as np
from sklearn.ensemble import HistGradientBoostingClassifier, HistGradientBoostingRegressor

import train

SIMULATORS = ["image", "stochastic"]
PLUCKED = set(range(24, 40)) | {45, 46, 104, 105, 106, 107, 108}
BOWED = set(range(40, 45)) | {48, 49, 50, 51, 110}
PERCUSSION = set(range(8, 16)) | {47} | set(range(112, 120))
KEYS = set(range(0, 8))
SYNTHETIC_KINDS = {"pluck": "plucked", "bowed": "bowed", "hit": "percussion", "drums": "percussion", "tone": "sustained"}
KINDS = ["speech", "plucked", "bowed", "percussion", "keys", "sustained"]


def kind_of(category, source):
    """The kind of source a take plays, from its category and its file or synthetic name."""
    if category == "speech":
        return "speech"
    if category == "synthetic":
        return SYNTHETIC_KINDS[source]
    if "-kit" in source:
        return "percussion"
    program = int(source.split("-gm")[1][:3])
    for kind, programs in (("plucked", PLUCKED), ("bowed", BOWED), ("percussion", PERCUSSION), ("keys", KEYS)):
        if program in programs:
            return kind
    return "sustained"


def load(datadir, split, simulators=SIMULATORS):
    parts = [train.load(f"{datadir}/{split}-{s}.csv")[1] for s in simulators]
    data = {k: np.concatenate([p[k] for p in parts]) for k in parts[0] if isinstance(parts[0][k], np.ndarray)}
    data["refused"] = sum(p["refused"] for p in parts)
    data["total"] = sum(p["total"] for p in parts)
    data["kind"] = np.array([kind_of(c, s) for c, s in zip(data["category"], data["source"])])
    data["omni"] = data["pressure_share"] >= 1.0
    return data


def only(data, mask):
    return {k: (v[mask] if isinstance(v, np.ndarray) else v) for k, v in data.items()}


def report(title, data, estimate):
    """The shipped trainer's report, then by microphone, by microphone and distance, and by kind."""
    train.report(title, data, estimate)
    true = data["distance"]

    def line(label, mask):
        if mask.any():
            f = train.figures(true[mask], estimate[mask])
            print(f"  {label:<16} n={f['n']:4d}  within x1.5 {100 * f['x1.5']:5.1f} %  within x2 {100 * f['x2']:5.1f} %  "
                  f"median bias {f['median_bias_oct']:+.2f} oct")

    for name, mask in [("omni", data["omni"]), ("cardioid", ~data["omni"])]:
        line(name, mask)
        for r, lo, hi in train.DISTANCE_RANGES:
            line(f"{name} {r}", mask & (true >= lo) & (true < hi))
    for kind in KINDS:
        line(kind, data["kind"] == kind)


def held(log2_estimate):
    return np.clip(2.0 ** log2_estimate, 0.25, 15.0)


def trees_on(columns_train, columns_validation, trained, seed):
    m = HistGradientBoostingRegressor(max_iter=300, learning_rate=0.08, max_leaf_nodes=31, random_state=seed)
    return held(m.fit(columns_train, np.log2(trained["distance"])).predict(columns_validation))


def fitted(trained, validation, seed):
    """The shipped model's kind of networks and stretch, trained and chosen on this material."""
    model = train.Model(seed).fit(trained["X"], np.log2(trained["distance"]))
    stretch = train.choose_stretch(model.predict(validation["X"]), validation)
    return lambda X: held(train.stretched(model.predict(X), stretch))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("datadir")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--test", action="store_true", help="also measure the cross and test splits (once, at the end)")
    args = parser.parse_args()

    trained, validation = load(args.datadir, "train"), load(args.datadir, "validation")
    report("the shipped model, validation", validation, validation["built_in"])

    def truth(d, *keys):
        return np.column_stack([d[k] for k in keys])

    print("what the rooms' own figures allow, boosted trees on the validation splits:")
    for label, keys in [("true DRR and RT60", ("drr_db", "rt60")),
                        ("true DRR, RT60 and microphone", ("drr_db", "rt60", "pressure_share"))]:
        f = train.figures(validation["distance"], trees_on(truth(trained, *keys), truth(validation, *keys), trained, args.seed))
        print(f"  given the {label:<30} within x1.5 {100 * f['x1.5']:5.1f} %  within x2 {100 * f['x2']:5.1f} %")
    f = train.figures(validation["distance"], trees_on(trained["X"], validation["X"], trained, args.seed))
    print(f"  given the features alone{'':<17} within x1.5 {100 * f['x1.5']:5.1f} %  within x2 {100 * f['x2']:5.1f} %")
    told = HistGradientBoostingClassifier(max_iter=300, learning_rate=0.08, random_state=args.seed)
    told.fit(trained["X"], trained["omni"])
    right = float(np.mean(told.predict(validation["X"]) == validation["omni"]))
    print(f"the microphone told from the features: right for {100 * right:.1f} % of the validation takes "
          f"({100 * float(np.mean(validation['omni'])):.1f} % are omni)")

    if not args.test:
        return
    test = load(args.datadir, "test")
    report("the shipped model, test", test, test["built_in"])
    for learnt, other in (SIMULATORS, SIMULATORS[::-1]):
        estimate = fitted(load(args.datadir, "train", [learnt]), load(args.datadir, "validation", [learnt]), args.seed)
        cross = load(args.datadir, "cross", [other])
        report(f"trained on {learnt} alone, measured on {other} (cross-{other})", cross, estimate(cross["X"]))
    estimate = fitted(trained, validation, args.seed)
    report("trained on both, validation", validation, estimate(validation["X"]))
    report("trained on both, test", test, estimate(test["X"]))
    # The omni takes alone: what a model that keeps the shipped one's microphone does with them.
    omni_train, omni_validation = only(trained, trained["omni"]), only(validation, validation["omni"])
    estimate = fitted(omni_train, omni_validation, args.seed)
    report("trained on omni takes alone, omni validation", omni_validation, estimate(omni_validation["X"]))


if __name__ == "__main__":
    main()
