# Thin targets over scripts/. Every target that needs a tool installs it first.
.PHONY: run test bench dev web page host deps clean shots fuzz

deps:
	@scripts/install-deps.sh

page: deps
	@scripts/build-page.sh

host: page
	@scripts/build-host.sh

# run checks the tools itself, and only on a first build.
run:
	@scripts/run.sh

web: page
	@scripts/serve-page.sh

dev: deps
	@scripts/run.sh --dev

test: deps
	@scripts/test.sh

bench: deps
	@scripts/bench.sh

shots: page
	@scripts/shots.sh

fuzz: page
	@scripts/fuzz.sh

clean:
	rm -rf dist build
