#!/usr/bin/env bash
# Fills the shipped Word and Excel report templates through the report tests and renders them with LibreOffice
# into BUILD/glimora-report-<kind>-<file>-<page>.png, for looking at. Not part of CI (LibreOffice is not one of its packages):
#   scripts/render-reports.sh [BUILD]    (default build/main; needs libreoffice-writer and -calc, pdftoppm)
set -euo pipefail
build="$(cd "${1:-build/main}" && pwd)"
keep="$build/report-render"
rm -rf "$keep"
mkdir -p "$keep"
REPORT_KEEP="$keep" QT_QPA_PLATFORM=offscreen "$build/bin/glimora_report_tests" \
  --gtest_filter='ReportGenerate.ShippedWordTemplateFilledAndOpened:ReportGenerate.AWideTableFitsTheShippedTemplatesPages:ReportCommands.MenuAndF10MakeReportsOfTheViewsPicture'
profile="$(mktemp -d)"
trap 'rm -rf "$profile"' EXIT
rm -f "$build"/glimora-report-*.png
n=0
for f in "$keep"/*.docx "$keep"/*.xlsx; do
  [ -e "$f" ] || continue
  soffice -env:UserInstallation="file://$profile" --headless --convert-to pdf --outdir "$keep" "$f" >/dev/null 2>&1
  stem="$(basename "${f%.*}")"
  n=$((n + 1))
  pdftoppm -png -r 60 "$keep/$stem.pdf" "$build/glimora-report-${f##*.}-$n"
done
ls "$build"/glimora-report-*.png
