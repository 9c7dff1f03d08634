#!/usr/bin/env bash
# Time of the invoice preview against the number of an invoice's lines: the
# page of invoices of 8,000, 32,000 and 64,000 lines made by the program
# that renders it for scripts, zomirel-anteprima, which goes through the
# same steps as the window's preview button. A preview whose time grows
# with the lines, not with their square, keeps its microseconds per line.
#
# Usage: bench/anteprima.sh [PROGRAM [REPETITIONS]]
#   PROGRAM      zomirel-anteprima of a Release build (default build/cli/zomirel-anteprima);
#                it reads the stylesheet of share/zomirel/ beside it when
#                there is one, of the source tree otherwise
#   REPETITIONS  runs of each size (default 3); the table shows medians
set -euo pipefail
export LC_ALL=C
cd "$(dirname "$0")/.."

programma="${1:-build/cli/zomirel-anteprima}"
ripetizioni="${2:-3}"
righe_misurate=(8000 32000 64000)

die() { echo "bench: $*" >&2; exit 1; }
[ -x "$programma" ] || die "$programma non trovato"
if [ ! -x /usr/bin/time ]; then
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get install -y -qq time >/dev/null || { $sudo apt-get update -qq && $sudo apt-get install -y -qq time >/dev/null; }
fi
ws=$(mktemp -d /tmp/zomirel-bench-anteprima.XXXXXX)
trap 'rm -rf "$ws"' EXIT
trap 'exit 130' INT TERM

# An ordinary invoice with `n` lines, each with quantity, unit and discount,
# so that every column of the lines' table is shown.
genera_fattura() {  # lines, file
  awk -v n="$1" 'BEGIN {
    print "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    print "<p:FatturaElettronica versione=\"FPR12\" xmlns:p=\"http://ivaservizi.agenziaentrate.gov.it/docs/xsd/fatture/v1.2\">"
    print "<FatturaElettronicaHeader><DatiTrasmissione><IdTrasmittente><IdPaese>IT</IdPaese><IdCodice>01234567890</IdCodice></IdTrasmittente>"
    print "<ProgressivoInvio>00001</ProgressivoInvio><FormatoTrasmissione>FPR12</FormatoTrasmissione><CodiceDestinatario>0000000</CodiceDestinatario></DatiTrasmissione>"
    print "<CedentePrestatore><DatiAnagrafici><IdFiscaleIVA><IdPaese>IT</IdPaese><IdCodice>01234567890</IdCodice></IdFiscaleIVA>"
    print "<Anagrafica><Denominazione>ALFA SRL</Denominazione></Anagrafica><RegimeFiscale>RF01</RegimeFiscale></DatiAnagrafici>"
    print "<Sede><Indirizzo>VIA ROMA 1</Indirizzo><CAP>00100</CAP><Comune>ROMA</Comune><Nazione>IT</Nazione></Sede></CedentePrestatore>"
    print "<CessionarioCommittente><DatiAnagrafici><CodiceFiscale>RSSMRA80A01H501U</CodiceFiscale><Anagrafica><Nome>MARIO</Nome><Cognome>ROSSI</Cognome></Anagrafica></DatiAnagrafici>"
    print "<Sede><Indirizzo>VIA MILANO 2</Indirizzo><CAP>20100</CAP><Comune>MILANO</Comune><Nazione>IT</Nazione></Sede></CessionarioCommittente></FatturaElettronicaHeader>"
    print "<FatturaElettronicaBody><DatiGenerali><DatiGeneraliDocumento><TipoDocumento>TD01</TipoDocumento><Divisa>EUR</Divisa><Data>2024-01-31</Data><Numero>1</Numero></DatiGeneraliDocumento></DatiGenerali>"
    print "<DatiBeniServizi>"
    for (i = 1; i <= n; i++) {
      printf "<DettaglioLinee><NumeroLinea>%d</NumeroLinea><Descrizione>ARTICOLO %d</Descrizione><Quantita>1.00</Quantita><UnitaMisura>PZ</UnitaMisura>", i, i
      print "<PrezzoUnitario>1.00</PrezzoUnitario><ScontoMaggiorazione><Tipo>SC</Tipo><Percentuale>1.00</Percentuale></ScontoMaggiorazione><PrezzoTotale>0.99</PrezzoTotale><AliquotaIVA>22.00</AliquotaIVA></DettaglioLinee>"
    }
    printf "<DatiRiepilogo><AliquotaIVA>22.00</AliquotaIVA><ImponibileImporto>%.2f</ImponibileImporto><Imposta>%.2f</Imposta></DatiRiepilogo>\n", n * 0.99, n * 0.99 * 0.22
    print "</DatiBeniServizi></FatturaElettronicaBody></p:FatturaElettronica>"
  }' >"$2"
}

mediana() { tr ' ' '\n' | awk 'NF' | sort -g |
  awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

printf '%8s %8s %10s %12s %12s\n' "righe" "MiB" "secondi" "µs per riga" "RSS MiB"
for n in "${righe_misurate[@]}"; do
  fattura="$ws/fattura_$n.xml"
  genera_fattura "$n" "$fattura"
  # One warm-up run, which also checks that the page is made and shows the last line.
  "$programma" "$fattura" "$ws/pagina.html" >/dev/null || die "anteprima non riuscita ($n righe)"
  grep -q ">ARTICOLO $n<" "$ws/pagina.html" || die "la pagina non mostra l'ultima riga ($n righe)"
  tempi="" memorie=""
  for ((r = 1; r <= ripetizioni; r++)); do
    /usr/bin/time -f '%e %M' -o "$ws/misura" "$programma" "$fattura" "$ws/pagina.html" >/dev/null
    read -r secondi kib <"$ws/misura"
    tempi+="$secondi " memorie+="$kib "
  done
  t=$(mediana <<<"$tempi")
  printf '%8d %8.1f %10.2f %12.1f %12.1f\n' "$n" "$(awk -v b="$(stat -c %s "$fattura")" 'BEGIN { print b / 1048576 }')" "$t" \
    "$(awk -v t="$t" -v n="$n" 'BEGIN { print t * 1e6 / n }')" "$(awk -v k="$(mediana <<<"$memorie")" 'BEGIN { print k / 1024 }')"
done
