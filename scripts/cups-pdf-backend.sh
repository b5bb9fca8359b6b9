#!/bin/sh
# A CUPS backend that keeps each job as a PDF file, for the private print
# server of with-cups.sh. Its device URI names the folder: pdfout:/FOLDER.
# The printer (pdf-printer.ppd) takes PDF, so the job arrives as the PDF
# that CUPS made of the program's pages (copies and ranges applied). A file
# appears under its final name, job_<id>.pdf, only once complete.
# Arguments (CUPS): job-id user title copies options [file]
set -eu
if [ $# -eq 0 ]; then
  echo 'file pdfout "Unknown" "PDF files in a folder"'
  exit 0
fi
if [ $# -lt 5 ]; then
  echo "Usage: pdfout job-id user title copies options [file]" >&2
  exit 1
fi
folder=${DEVICE_URI#pdfout:}
job=$1
partial="$folder/.job_$job.pdf"
if ! cat "${6:--}" >"$partial"; then
  rm -f "$partial"
  echo "ERROR: the PDF file could not be written" >&2
  exit 1 # CUPS_BACKEND_FAILED
fi
mv "$partial" "$folder/job_$job.pdf"
