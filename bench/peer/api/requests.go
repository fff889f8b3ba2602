package api

import (
	"context"
	"fmt"
	"net/http"
	"strings"
)

// Environment is the part of an environment reply the peers keep.
type Environment struct {
	ID                 string   `json:"_id"`
	Key                string   `json:"key"`
	Name               string   `json:"name"`
	APIKey             string   `json:"apiKey"`
	MobileKey          string   `json:"mobileKey"`
	Color              string   `json:"color"`
	DefaultTTL         float64  `json:"defaultTtl"`
	SecureMode         bool     `json:"secureMode"`
	DefaultTrackEvents bool     `json:"defaultTrackEvents"`
	Tags               []string `json:"tags"`
}

// Project is the part of a project reply the peers keep.
type Project struct {
	Key          string        `json:"key"`
	Name         string        `json:"name"`
	Tags         []string      `json:"tags"`
	Environments []Environment `json:"environments"`
}

// Variation is one value a flag can serve.
type Variation struct {
	Name  string      `json:"name,omitempty"`
	Value interface{} `json:"value"`
}

// Clause is one condition of a rule.
type Clause struct {
	Attribute string   `json:"attribute"`
	Op        string   `json:"op"`
	Values    []string `json:"values"`
	Negate    bool     `json:"negate,omitempty"`
}

// Rule serves a variation to whom all its clauses match.
type Rule struct {
	ID        string   `json:"_id,omitempty"`
	Clauses   []Clause `json:"clauses"`
	Variation *int     `json:"variation,omitempty"`
}

// Target lists the users served one variation.
type Target struct {
	Values    []string `json:"values,omitempty"`
	Variation int      `json:"variation,omitempty"`
}

// Fallthrough is the variation served when no rule matches.
type Fallthrough struct {
	Variation *int `json:"variation,omitempty"`
}

// Targeting is a flag's configuration in one environment.
type Targeting struct {
	On           bool        `json:"on"`
	Targets      []Target    `json:"targets"`
	Rules        []Rule      `json:"rules"`
	Fallthrough  Fallthrough `json:"fallthrough"`
	OffVariation int         `json:"offVariation"`
	TrackEvents  bool        `json:"trackEvents"`
}

// Flag is the part of a flag reply the peers keep.
type Flag struct {
	Key          string               `json:"key"`
	Name         string               `json:"name"`
	Tags         []string             `json:"tags"`
	Variations   []Variation          `json:"variations"`
	Environments map[string]Targeting `json:"environments"`
}

func projectPath(key string) string { return Path("projects", key) }

func environmentPath(project, key string) string {
	return Path("projects", project, "environments", key)
}

func flagPath(project, key string) string { return Path("flags", project, key) }

// get reads path into out; found is false for a 404.
func (c *Client) get(ctx context.Context, path string, out interface{}) (found bool, err error) {
	status, err := c.Do(ctx, "GET", path, nil, out)
	if status == http.StatusNotFound {
		return false, nil
	}
	return err == nil, err
}

// Exists asks for an object without keeping the reply: the checks before a create.
func (c *Client) Exists(ctx context.Context, path string) (bool, error) { return c.get(ctx, path, nil) }

func (c *Client) CreateProject(ctx context.Context, key, name string) error {
	_, err := c.Do(ctx, "POST", "/projects", map[string]interface{}{"name": name, "key": key}, nil)
	return err
}

func (c *Client) PatchProject(ctx context.Context, key, name string, tags []string) error {
	if tags == nil {
		tags = []string{}
	}
	_, err := c.Do(ctx, "PATCH", projectPath(key), []Op{Replace("/name", name), Replace("/tags", tags)}, nil)
	return err
}

func (c *Client) GetProject(ctx context.Context, key string) (*Project, bool, error) {
	var p Project
	found, err := c.get(ctx, projectPath(key), &p)
	return &p, found, err
}

func (c *Client) DeleteProject(ctx context.Context, key string) error {
	_, err := c.Do(ctx, "DELETE", projectPath(key), nil, nil)
	return err
}

func (c *Client) CreateEnvironment(ctx context.Context, project, key, name, color string) error {
	body := map[string]interface{}{"name": name, "key": key, "color": color}
	_, err := c.Do(ctx, "POST", Path("projects", project, "environments"), body, nil)
	return err
}

// PatchEnvironment sets name and color and leaves every other setting at its default.
func (c *Client) PatchEnvironment(ctx context.Context, project, key, name, color string) error {
	ops := []Op{Replace("/name", name), Replace("/color", color), Replace("/defaultTtl", 0),
		Replace("/secureMode", false), Replace("/defaultTrackEvents", false), Replace("/tags", []string{}),
		Replace("/requireComments", false), Replace("/confirmChanges", false)}
	_, err := c.Do(ctx, "PATCH", environmentPath(project, key), ops, nil)
	return err
}

func (c *Client) GetEnvironment(ctx context.Context, project, key string) (*Environment, bool, error) {
	var e Environment
	found, err := c.get(ctx, environmentPath(project, key), &e)
	return &e, found, err
}

func (c *Client) DeleteEnvironment(ctx context.Context, project, key string) error {
	_, err := c.Do(ctx, "DELETE", environmentPath(project, key), nil, nil)
	return err
}

func (c *Client) CreateFlag(ctx context.Context, project, key, name string, variations []Variation, tags []string) error {
	body := map[string]interface{}{"name": name, "key": key, "variations": variations}
	if len(tags) > 0 {
		body["tags"] = tags
	}
	_, err := c.Do(ctx, "POST", Path("flags", project), body, nil)
	return err
}

type comment struct {
	Comment string `json:"comment"`
	Patch   []Op   `json:"patch"`
}

// PatchFlag sets name and tags and leaves every other setting at its default.
func (c *Client) PatchFlag(ctx context.Context, project, key, name string, tags []string) error {
	if tags == nil {
		tags = []string{}
	}
	ops := []Op{Replace("/name", name), Replace("/description", ""), Replace("/tags", tags),
		Replace("/includeInSnippet", false), Replace("/temporary", false),
		Replace("/customProperties", map[string]interface{}{})}
	_, err := c.Do(ctx, "PATCH", flagPath(project, key), comment{"Terraform", ops}, nil)
	return err
}

func (c *Client) GetFlag(ctx context.Context, project, key string) (*Flag, bool, error) {
	var f Flag
	found, err := c.get(ctx, flagPath(project, key), &f)
	return &f, found, err
}

func (c *Client) DeleteFlag(ctx context.Context, project, key string) error {
	_, err := c.Do(ctx, "DELETE", flagPath(project, key), nil, nil)
	return err
}

// pointer escapes a key for a JSON Pointer segment.
func pointer(key string) string {
	return strings.ReplaceAll(strings.ReplaceAll(key, "~", "~0"), "/", "~1")
}

// PatchTargeting replaces the flag's whole configuration in environment env.
func (c *Client) PatchTargeting(ctx context.Context, project, flag, env string, t Targeting) error {
	at := func(field string) string { return "/environments/" + pointer(env) + "/" + field }
	if t.Targets == nil {
		t.Targets = []Target{}
	}
	if t.Rules == nil {
		t.Rules = []Rule{}
	}
	ops := []Op{Replace(at("on"), t.On), Replace(at("rules"), t.Rules), Replace(at("trackEvents"), t.TrackEvents),
		Replace(at("prerequisites"), []interface{}{}), Replace(at("offVariation"), t.OffVariation),
		Replace(at("targets"), t.Targets), Replace(at("fallthrough"), t.Fallthrough)}
	_, err := c.Do(ctx, "PATCH", flagPath(project, flag), comment{"Terraform", ops}, nil)
	return err
}

// ResetTargeting puts the flag's configuration in env back to a new flag's, as a removed
// targeting leaves it: off, no rules or targets, the last variation when off.
func (c *Client) ResetTargeting(ctx context.Context, project, flag, env string, variations int) error {
	zero := 0
	return c.PatchTargeting(ctx, project, flag, env, Targeting{OffVariation: variations - 1,
		Fallthrough: Fallthrough{Variation: &zero}})
}

// CreateFlagIn checks that the project exists, creates the flag and patches the rest of it.
func (c *Client) CreateFlagIn(ctx context.Context, project, key, name string, variations []Variation, tags []string) error {
	if ok, err := c.Exists(ctx, projectPath(project)); err != nil || !ok {
		return orMissing(err, "project "+project)
	}
	if err := c.CreateFlag(ctx, project, key, name, variations, tags); err != nil {
		return err
	}
	return c.PatchFlag(ctx, project, key, name, tags)
}

// ApplyTargeting checks that project and environment exist, then sets the targeting.
func (c *Client) ApplyTargeting(ctx context.Context, project, flag, env string, t Targeting) error {
	if err := c.requireProjectEnvironment(ctx, project, env); err != nil {
		return err
	}
	return c.PatchTargeting(ctx, project, flag, env, t)
}

// RemoveTargeting resets the targeting of a flag that still exists.
func (c *Client) RemoveTargeting(ctx context.Context, project, flag, env string) error {
	if err := c.requireProjectEnvironment(ctx, project, env); err != nil {
		return err
	}
	f, found, err := c.GetFlag(ctx, project, flag)
	if err != nil || !found {
		return err
	}
	return c.ResetTargeting(ctx, project, flag, env, len(f.Variations))
}

func (c *Client) requireProjectEnvironment(ctx context.Context, project, env string) error {
	if ok, err := c.Exists(ctx, projectPath(project)); err != nil || !ok {
		return orMissing(err, "project "+project)
	}
	if ok, err := c.Exists(ctx, environmentPath(project, env)); err != nil || !ok {
		return orMissing(err, "environment "+env+" of project "+project)
	}
	return nil
}

func orMissing(err error, what string) error {
	if err != nil {
		return err
	}
	return fmt.Errorf("%s not found", what)
}
