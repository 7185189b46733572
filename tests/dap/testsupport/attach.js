// The debug adapters' own test client (@vscode/debugadapter-testsupport) attached to
// `tessel run --dap` on the example game: a breakpoint in a beat handler, the stack and a
// local there, a step, evaluate, and disconnect resuming the game to its end.
// Usage: node attach.js TESSEL GAME_DIR SCRATCH_DIR NODE_MODULES
// Exits 77 (skipped) when the client package is not installed.
'use strict';
const assert = require('assert');
const cp = require('child_process');
const fs = require('fs');
const path = require('path');

const [tessel, gameDir, scratch, modules] = process.argv.slice(2);
// Failed unless the whole scenario ran: a promise left pending ends node quietly.
process.exitCode = 1;
let DebugClient;
try {
  ({ DebugClient } = require(path.resolve(modules, '@vscode/debugadapter-testsupport')));
} catch (error) {
  console.log('skipped: @vscode/debugadapter-testsupport is not installed in ' + modules +
              ' (tools/setup.sh installs it with npm)');
  process.exit(77);
}

const script = 'game/Portrait.lua';
const watchLine = 57;  // the first line of Portrait:Watch, a beat handler

function listening(game) {
  return new Promise((resolve, reject) => {
    let out = '';
    game.stdout.on('data', (chunk) => {
      out += chunk;
      const found = /debugger listening on 127\.0\.0\.1:(\d+)/.exec(out);
      if (found) resolve(Number(found[1]));
    });
    game.on('exit', (code) => reject(new Error('tessel ended early: ' + code)));
  });
}

async function main() {
  fs.mkdirSync(scratch, { recursive: true });
  const game = cp.spawn(tessel, ['run', gameDir, '--fast', '--dap', '0', '--dap-wait',
                                 '--persistent', path.join(scratch, 'persistent')],
                        { stdio: ['ignore', 'pipe', 'inherit'] });
  const ended = new Promise((resolve) => game.on('exit', resolve));
  try {
    const port = await listening(game);
    const dc = new DebugClient('unused', 'unused', 'tessel');
    dc.defaultTimeout = 20000;
    await dc.start(port);
    const init = await dc.initializeRequest({ adapterID: 'tessel', linesStartAt1: true });
    assert.ok(init.body.supportsConditionalBreakpoints);
    await dc.attachRequest({});
    await dc.setBreakpointsRequest({ source: { path: '/editor/scripts/' + script },
                                     breakpoints: [{ line: watchLine }] });
    const stopped = dc.waitForEvent('stopped');
    await dc.configurationDoneRequest();
    const event = await stopped;
    assert.strictEqual(event.body.reason, 'breakpoint');
    const trace = await dc.stackTraceRequest({ threadId: event.body.threadId });
    const top = trace.body.stackFrames[0];
    assert.strictEqual(top.line, watchLine);
    assert.strictEqual(top.source.name, 'Portrait.lua');
    const scopes = await dc.scopesRequest({ frameId: top.id });
    const locals = await dc.variablesRequest({
      variablesReference: scopes.body.scopes[0].variablesReference });
    assert.ok(locals.body.variables.some((v) => v.name === 'self' && v.type === 'table'));
    const shown = await dc.evaluateRequest({ expression: 'self.shown', frameId: top.id,
                                             context: 'watch' });
    assert.match(shown.body.result, /^".*"$/);
    await dc.setBreakpointsRequest({ source: { path: '/editor/scripts/' + script },
                                     breakpoints: [] });
    const stepped = dc.waitForEvent('stopped');
    await dc.nextRequest({ threadId: event.body.threadId });
    const step = await stepped;
    assert.strictEqual(step.body.reason, 'step');
    const after = await dc.stackTraceRequest({ threadId: step.body.threadId });
    assert.strictEqual(after.body.stackFrames[0].line, watchLine + 1);
    disconnected = true;
    await dc.disconnectRequest({});
    // Resumed, the game plays to its own end.
    assert.strictEqual(await ended, 0);
    console.log('ok');
    process.exitCode = 0;
    dc.stop();  // the server closed the connection at disconnect
  } finally {
    game.kill('SIGKILL');
  }
}

// Once disconnected, the game may end and reset its end of the connection before the
// client has closed its own; that is no failure of the session.
let disconnected = false;
process.on('uncaughtException', (error) => {
  if (disconnected && error.code === 'ECONNRESET')
    return;
  console.error(error);
  process.exit(1);
});

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
