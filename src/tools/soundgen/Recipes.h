// Building blocks shared by the recipes of the sound table (struck bodies, friction creaks,
// bursts of filtered noise, growls) and the recipes themselves, grouped by what makes them.
#pragma once

#include "tools/soundgen/Dsp.h"

namespace hf::soundgen::recipes {

// ---- blocks ----
// A low body thump: a sine falling from 1.6 × freq to freq under a fast decay.
Signal Thump(float freq, float decay, float seconds);
// A burst of noise through a band-pass at freq with the given attack and decay.
Signal NoiseBurst(Rng& rng, float seconds, FilterType type, float freq, float q, float attack,
                  float decay);
// A struck metal body: inharmonic partials over base, decaying over decay seconds.
Signal Clank(Rng& rng, float base, float decay, float seconds, float brightness = 1.0f);
// A wooden knock: a few damped modes around base.
Signal Knock(Rng& rng, float base, float decay, float seconds);
// Stick-slip friction of a hinge or a board: impulses at a rate following rate(t) (each
// interval off by up to ±jitter of itself: small is a pitched squeal, large a dry crackle),
// shaped by the envelope and coloured by a wooden body.
Signal Creak(Rng& rng, float seconds, const std::function<float(float)>& rate,
             const Signal& envelope, float bodyScale = 1.0f, float jitter = 0.05f);
// A throaty growl: detuned saws around freq(t) with jitter, through vocal formants.
Signal Growl(Rng& rng, float seconds, const std::function<float(float)>& freq, float roughness);

// ---- recipes ----
Signal FootstepWood(Rng& rng, int v);
Signal FootstepTile(Rng& rng, int v);
Signal FootstepCarpet(Rng& rng, int v);
Signal FootstepConcrete(Rng& rng, int v);
Signal FootstepDirt(Rng& rng, int v);
Signal FootstepMetal(Rng& rng, int v);
Signal EnemyFootstep(Rng& rng, int v);

Signal DoorOpen(Rng& rng, int v);
Signal DoorClose(Rng& rng, int v);
Signal DoorLockedKey(Rng& rng, int v);
Signal DoorLock(Rng& rng, int v);
Signal DoorUnlock(Rng& rng, int v);
Signal DoorBash(Rng& rng, int v);
Signal DoorDestroy(Rng& rng, int v);
Signal ExitOpen(Rng& rng, int v);

Signal GeneratorRepair(Rng& rng, int v);
Signal GeneratorComplete(Rng& rng, int v);
Signal KeyPickup(Rng& rng, int v);
Signal ItemPickup(Rng& rng, int v);
Signal MedkitUse(Rng& rng, int v);
Signal FlashlightToggle(Rng& rng, int v);
Signal Vent(Rng& rng, int v);
Signal Vault(Rng& rng, int v);
Signal HideIn(Rng& rng, int v);
Signal HideOut(Rng& rng, int v);
Signal NoteRead(Rng& rng, int v);
Signal SwitchToggle(Rng& rng, int v);

Signal Impact(Rng& rng, int v);
Signal Death(Rng& rng, int v);
Signal EnemySpawn(Rng& rng, int v);
Signal EnemyBreath(Rng& rng, int v);
Signal EnemyScream(Rng& rng, int v);
Signal EnemyAttack(Rng& rng, int v);
Signal Heartbeat(Rng& rng, int v);

Signal ButtonClick(Rng& rng, int v);
Signal ButtonHover(Rng& rng, int v);

Signal AmbientMainMenu(Rng& rng, int v);
Signal AmbientGame(Rng& rng, int v);
Signal AmbientEditor(Rng& rng, int v);
Signal AmbientGround(Rng& rng, int v);
Signal AmbientUpstairs(Rng& rng, int v);
Signal AmbientBasement(Rng& rng, int v);
Signal AmbientStorage(Rng& rng, int v);

}  // namespace hf::soundgen::recipes
