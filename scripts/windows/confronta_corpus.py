#!/usr/bin/env python3
"""Compares the results of the Linux and the Windows zomirel-estrai on the
same folder: the trees written, file by file and byte by byte, and the JSON
results, with each tool's own folders and path separators made alike and the
rows in the order of their relative paths (the order of a folder's listing is
the file system's). Prints the differences; exit status 1 when there are some.
Usage: confronta_corpus.py LINUX_OUT LINUX_JSON WINDOWS_OUT WINDOWS_JSON"""
import json
import os
import sys


def albero(cartella):
    file = {}
    for radice, _, nomi in os.walk(cartella):
        for nome in nomi:
            percorso = os.path.join(radice, nome)
            with open(percorso, "rb") as f:
                file[os.path.relpath(percorso, cartella).replace(os.sep, "/")] = f.read()
    return file


def normalizza(valore, radici):
    if isinstance(valore, dict):
        return {k: normalizza(v, radici) for k, v in valore.items()}
    if isinstance(valore, list):
        return [normalizza(v, radici) for v in valore]
    if isinstance(valore, str):
        testo = valore.replace("\\", "/").replace("\r\n", "\n")
        for radice, segnaposto in radici:
            if testo.startswith(radice):
                testo = segnaposto + testo[len(radice):]
        return testo
    return valore


def risultato(percorso):
    with open(percorso, encoding="utf-8") as f:
        dati = json.load(f)
    radici = [(dati["percorso_uscita"].replace("\\", "/"), "<uscita>"),
              (dati["cartella_origine"].replace("\\", "/"), "<origine>")]
    dati = normalizza(dati, radici)
    dati["righe"].sort(key=lambda riga: riga["rel"])
    return dati


def main():
    linux_out, linux_json, windows_out, windows_json = sys.argv[1:5]
    differenze = []
    a, b = albero(linux_out), albero(windows_out)
    for nome in sorted(set(a) | set(b)):
        if nome not in b:
            differenze.append(f"solo Linux: {nome}")
        elif nome not in a:
            differenze.append(f"solo Windows: {nome}")
        elif a[nome] != b[nome]:
            differenze.append(f"contenuto diverso: {nome}")
    ja, jb = risultato(linux_json), risultato(windows_json)
    if ja != jb:
        for ra, rb in zip(ja["righe"], jb["righe"]):
            if ra != rb:
                differenze.append(f"JSON diverso: {json.dumps(ra, ensure_ascii=False)} / {json.dumps(rb, ensure_ascii=False)}")
        if len(ja["righe"]) != len(jb["righe"]) or {k: v for k, v in ja.items() if k != "righe"} != {k: v for k, v in jb.items() if k != "righe"}:
            differenze.append("JSON diverso fuori dalle righe")
    for riga in differenze:
        print(riga)
    print(f"Corpus: {len(a)} file scritti da Linux, {len(b)} da Windows, {len(ja['righe'])} righe JSON, "
          f"{len(differenze)} differenze")
    return 1 if differenze else 0


if __name__ == "__main__":
    sys.exit(main())
