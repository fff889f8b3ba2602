// terraform-provider-peer: a yardstick for the benchmarks, never shipped. A minimal provider on
// the public Go plug-in SDK that makes the same requests as our provider for the resources the
// benchmark uses (projects, an environment, flags and their targeting), plus peer_null, a
// resource with one string attribute and no I/O.
package main

import (
	"context"
	"fmt"
	"os"
	"strings"

	"github.com/hashicorp/terraform-plugin-sdk/v2/diag"
	"github.com/hashicorp/terraform-plugin-sdk/v2/helper/schema"
	"github.com/hashicorp/terraform-plugin-sdk/v2/plugin"

	"quorvel.local/bench/peer/api"
)

func main() {
	plugin.Serve(&plugin.ServeOpts{ProviderFunc: provider})
}

func provider() *schema.Provider {
	return &schema.Provider{
		Schema: map[string]*schema.Schema{
			"access_token": {Type: schema.TypeString, Optional: true, Sensitive: true,
				DefaultFunc: schema.EnvDefaultFunc("QUORVEL_ACCESS_TOKEN", nil)},
			"api_host": {Type: schema.TypeString, Optional: true,
				DefaultFunc: schema.EnvDefaultFunc("QUORVEL_API_HOST", "http://127.0.0.1")},
		},
		ResourcesMap: map[string]*schema.Resource{
			"peer_project":          resourceProject(),
			"peer_environment":      resourceEnvironment(),
			"peer_flag":             resourceFlag(),
			"peer_flag_environment": resourceTargeting(),
			"peer_null":             resourceNull(),
		},
		ConfigureContextFunc: func(_ context.Context, d *schema.ResourceData) (interface{}, diag.Diagnostics) {
			return api.New(d.Get("api_host").(string), d.Get("access_token").(string)), nil
		},
	}
}

func strs(v interface{}) []string {
	var out []string
	switch l := v.(type) {
	case *schema.Set:
		for _, s := range l.List() {
			out = append(out, s.(string))
		}
	case []interface{}:
		for _, s := range l {
			if s != nil {
				out = append(out, s.(string))
			}
		}
	}
	return out
}

// omitEnvironments (PEER_OMIT_ENVIRONMENTS=1) leaves the nested list out of the project's schema
// and state: the yardstick for what a host pays for a project without it.
var omitEnvironments = os.Getenv("PEER_OMIT_ENVIRONMENTS") == "1"

func resourceProject() *schema.Resource {
	envElem := &schema.Resource{Schema: map[string]*schema.Schema{
		"key":                  {Type: schema.TypeString, Computed: true},
		"name":                 {Type: schema.TypeString, Computed: true},
		"api_key":              {Type: schema.TypeString, Computed: true, Sensitive: true},
		"mobile_key":           {Type: schema.TypeString, Computed: true, Sensitive: true},
		"client_side_id":       {Type: schema.TypeString, Computed: true, Sensitive: true},
		"color":                {Type: schema.TypeString, Computed: true},
		"default_ttl":          {Type: schema.TypeInt, Computed: true},
		"secure_mode":          {Type: schema.TypeBool, Computed: true},
		"default_track_events": {Type: schema.TypeBool, Computed: true},
		"tags":                 {Type: schema.TypeSet, Computed: true, Elem: &schema.Schema{Type: schema.TypeString}},
	}}
	attrs := map[string]*schema.Schema{
		"key":  {Type: schema.TypeString, Required: true, ForceNew: true},
		"name": {Type: schema.TypeString, Required: true},
		"tags": {Type: schema.TypeSet, Optional: true, Elem: &schema.Schema{Type: schema.TypeString}},
	}
	if !omitEnvironments {
		// Optional as well, so that the SDK declares a block and the host hears that the keys
		// inside are sensitive (a computed-only list becomes one plain attribute, and the keys
		// would show in plans). Ours marks them, and the host's cost of carrying the marks
		// belongs in a fair comparison.
		attrs["environments"] = &schema.Schema{Type: schema.TypeList, Optional: true, Computed: true, Elem: envElem}
	}
	return &schema.Resource{
		Schema:        attrs,
		CreateContext: projectCreate,
		ReadContext:   projectRead,
		UpdateContext: projectUpdate,
		DeleteContext: func(ctx context.Context, d *schema.ResourceData, m interface{}) diag.Diagnostics {
			return diag.FromErr(m.(*api.Client).DeleteProject(ctx, d.Get("key").(string)))
		},
	}
}

func projectCreate(ctx context.Context, d *schema.ResourceData, m interface{}) diag.Diagnostics {
	key := d.Get("key").(string)
	if err := m.(*api.Client).CreateProject(ctx, key, d.Get("name").(string)); err != nil {
		return diag.FromErr(err)
	}
	d.SetId(key)
	return projectUpdate(ctx, d, m)
}

func projectUpdate(ctx context.Context, d *schema.ResourceData, m interface{}) diag.Diagnostics {
	err := m.(*api.Client).PatchProject(ctx, d.Get("key").(string), d.Get("name").(string), strs(d.Get("tags")))
	if err != nil {
		return diag.FromErr(err)
	}
	return projectRead(ctx, d, m)
}

func projectRead(ctx context.Context, d *schema.ResourceData, m interface{}) diag.Diagnostics {
	p, found, err := m.(*api.Client).GetProject(ctx, d.Get("key").(string))
	if err != nil {
		return diag.FromErr(err)
	}
	if !found {
		d.SetId("")
		return nil
	}
	_ = d.Set("key", p.Key)
	_ = d.Set("name", p.Name)
	_ = d.Set("tags", p.Tags)
	if omitEnvironments {
		return nil
	}
	envs := make([]interface{}, 0, len(p.Environments))
	for _, e := range p.Environments {
		envs = append(envs, map[string]interface{}{
			"key": e.Key, "name": e.Name, "api_key": e.APIKey, "mobile_key": e.MobileKey,
			"client_side_id": e.ID, "color": e.Color, "default_ttl": int(e.DefaultTTL),
			"secure_mode": e.SecureMode, "default_track_events": e.DefaultTrackEvents, "tags": e.Tags,
		})
	}
	return diag.FromErr(d.Set("environments", envs))
}

func resourceEnvironment() *schema.Resource {
	read := func(ctx context.Context, d *schema.ResourceData, m interface{}) diag.Diagnostics {
		e, found, err := m.(*api.Client).GetEnvironment(ctx, d.Get("project_key").(string), d.Get("key").(string))
		if err != nil {
			return diag.FromErr(err)
		}
		if !found {
			d.SetId("")
			return nil
		}
		_ = d.Set("name", e.Name)
		_ = d.Set("color", e.Color)
		_ = d.Set("api_key", e.APIKey)
		_ = d.Set("mobile_key", e.MobileKey)
		return nil
	}
	update := func(ctx context.Context, d *schema.ResourceData, m interface{}) diag.Diagnostics {
		err := m.(*api.Client).PatchEnvironment(ctx, d.Get("project_key").(string), d.Get("key").(string),
			d.Get("name").(string), d.Get("color").(string))
		if err != nil {
			return diag.FromErr(err)
		}
		return read(ctx, d, m)
	}
	return &schema.Resource{
		Schema: map[string]*schema.Schema{
			"project_key": {Type: schema.TypeString, Required: true, ForceNew: true},
			"key":         {Type: schema.TypeString, Required: true, ForceNew: true},
			"name":        {Type: schema.TypeString, Required: true},
			"color":       {Type: schema.TypeString, Required: true},
			"api_key":     {Type: schema.TypeString, Computed: true, Sensitive: true},
			"mobile_key":  {Type: schema.TypeString, Computed: true, Sensitive: true},
		},
		CreateContext: func(ctx context.Context, d *schema.ResourceData, m interface{}) diag.Diagnostics {
			project, key := d.Get("project_key").(string), d.Get("key").(string)
			err := m.(*api.Client).CreateEnvironment(ctx, project, key, d.Get("name").(string), d.Get("color").(string))
			if err != nil {
				return diag.FromErr(err)
			}
			d.SetId(project + "/" + key)
			// The update reads the environment back, and the create reads it once more, as ours does.
			if diags := update(ctx, d, m); diags.HasError() {
				return diags
			}
			return read(ctx, d, m)
		},
		ReadContext:   read,
		UpdateContext: update,
		DeleteContext: func(ctx context.Context, d *schema.ResourceData, m interface{}) diag.Diagnostics {
			return diag.FromErr(m.(*api.Client).DeleteEnvironment(ctx, d.Get("project_key").(string), d.Get("key").(string)))
		},
	}
}

// variations of a boolean flag: the values are "true" and "false" as written in configurations.
func variationsOf(d *schema.ResourceData) []api.Variation {
	var out []api.Variation
	for _, v := range d.Get("variations").([]interface{}) {
		item := v.(map[string]interface{})
		out = append(out, api.Variation{Name: item["name"].(string), Value: item["value"].(string) == "true"})
	}
	return out
}

func resourceFlag() *schema.Resource {
	read := func(ctx context.Context, d *schema.ResourceData, m interface{}) diag.Diagnostics {
		f, found, err := m.(*api.Client).GetFlag(ctx, d.Get("project_key").(string), d.Get("key").(string))
		if err != nil {
			return diag.FromErr(err)
		}
		if !found {
			d.SetId("")
			return nil
		}
		vs := make([]interface{}, 0, len(f.Variations))
		for _, v := range f.Variations {
			vs = append(vs, map[string]interface{}{"name": v.Name, "value": fmt.Sprint(v.Value)})
		}
		_ = d.Set("name", f.Name)
		_ = d.Set("tags", f.Tags)
		return diag.FromErr(d.Set("variations", vs))
	}
	update := func(ctx context.Context, d *schema.ResourceData, m interface{}) diag.Diagnostics {
		err := m.(*api.Client).PatchFlag(ctx, d.Get("project_key").(string), d.Get("key").(string),
			d.Get("name").(string), strs(d.Get("tags")))
		if err != nil {
			return diag.FromErr(err)
		}
		return read(ctx, d, m)
	}
	return &schema.Resource{
		Schema: map[string]*schema.Schema{
			"project_key":    {Type: schema.TypeString, Required: true, ForceNew: true},
			"key":            {Type: schema.TypeString, Required: true, ForceNew: true},
			"name":           {Type: schema.TypeString, Required: true},
			"variation_type": {Type: schema.TypeString, Required: true, ForceNew: true},
			"tags":           {Type: schema.TypeSet, Optional: true, Elem: &schema.Schema{Type: schema.TypeString}},
			"variations": {Type: schema.TypeList, Required: true, ForceNew: true, Elem: &schema.Resource{
				Schema: map[string]*schema.Schema{
					"name":  {Type: schema.TypeString, Optional: true},
					"value": {Type: schema.TypeString, Required: true},
				}}},
		},
		CreateContext: func(ctx context.Context, d *schema.ResourceData, m interface{}) diag.Diagnostics {
			project, key := d.Get("project_key").(string), d.Get("key").(string)
			err := m.(*api.Client).CreateFlagIn(ctx, project, key, d.Get("name").(string), variationsOf(d), strs(d.Get("tags")))
			if err != nil {
				return diag.FromErr(err)
			}
			d.SetId(project + "/" + key)
			return read(ctx, d, m)
		},
		ReadContext:   read,
		UpdateContext: update,
		DeleteContext: func(ctx context.Context, d *schema.ResourceData, m interface{}) diag.Diagnostics {
			return diag.FromErr(m.(*api.Client).DeleteFlag(ctx, d.Get("project_key").(string), d.Get("key").(string)))
		},
	}
}

// flagKeys splits a flag's ID, "<project>/<flag>".
func flagKeys(d *schema.ResourceData) (string, string, error) {
	project, flag, ok := strings.Cut(d.Get("flag_id").(string), "/")
	if !ok || project == "" || flag == "" {
		return "", "", fmt.Errorf("flag_id %q is not <project>/<flag>", d.Get("flag_id"))
	}
	return project, flag, nil
}

func targetingOf(d *schema.ResourceData) api.Targeting {
	t := api.Targeting{On: d.Get("targeting_enabled").(bool), OffVariation: d.Get("off_variation").(int)}
	for i, v := range d.Get("user_targets").([]interface{}) {
		target := api.Target{Variation: i}
		if v != nil {
			target.Values = strs(v.(map[string]interface{})["values"])
		}
		t.Targets = append(t.Targets, target)
	}
	for _, v := range d.Get("rules").([]interface{}) {
		item := v.(map[string]interface{})
		variation := item["variation"].(int)
		rule := api.Rule{Variation: &variation}
		for _, c := range item["clauses"].([]interface{}) {
			clause := c.(map[string]interface{})
			rule.Clauses = append(rule.Clauses, api.Clause{Attribute: clause["attribute"].(string),
				Op: clause["op"].(string), Values: strs(clause["values"]), Negate: clause["negate"].(bool)})
		}
		t.Rules = append(t.Rules, rule)
	}
	if ft := d.Get("flag_fallthrough").([]interface{}); len(ft) == 1 && ft[0] != nil {
		variation := ft[0].(map[string]interface{})["variation"].(int)
		t.Fallthrough.Variation = &variation
	}
	return t
}

func resourceTargeting() *schema.Resource {
	strList := &schema.Schema{Type: schema.TypeString}
	read := func(ctx context.Context, d *schema.ResourceData, m interface{}) diag.Diagnostics {
		project, flag, err := flagKeys(d)
		if err != nil {
			return diag.FromErr(err)
		}
		f, found, err := m.(*api.Client).GetFlag(ctx, project, flag)
		if err != nil {
			return diag.FromErr(err)
		}
		t, ok := f.Environments[d.Get("env_key").(string)]
		if !found || !ok {
			d.SetId("")
			return nil
		}
		targets := make([]interface{}, 0, len(f.Variations))
		for i := range f.Variations {
			var values []string
			for _, target := range t.Targets {
				if target.Variation == i {
					values = target.Values
				}
			}
			if i < len(t.Targets) || len(values) > 0 {
				targets = append(targets, map[string]interface{}{"values": values})
			}
		}
		rules := make([]interface{}, 0, len(t.Rules))
		for _, r := range t.Rules {
			clauses := make([]interface{}, 0, len(r.Clauses))
			for _, c := range r.Clauses {
				clauses = append(clauses, map[string]interface{}{"attribute": c.Attribute, "op": c.Op,
					"values": c.Values, "negate": c.Negate})
			}
			variation := 0
			if r.Variation != nil {
				variation = *r.Variation
			}
			rules = append(rules, map[string]interface{}{"clauses": clauses, "variation": variation})
		}
		var fallback []interface{}
		if t.Fallthrough.Variation != nil {
			fallback = []interface{}{map[string]interface{}{"variation": *t.Fallthrough.Variation}}
		}
		_ = d.Set("targeting_enabled", t.On)
		_ = d.Set("off_variation", t.OffVariation)
		_ = d.Set("user_targets", targets)
		_ = d.Set("rules", rules)
		return diag.FromErr(d.Set("flag_fallthrough", fallback))
	}
	apply := func(ctx context.Context, d *schema.ResourceData, m interface{}) diag.Diagnostics {
		project, flag, err := flagKeys(d)
		if err != nil {
			return diag.FromErr(err)
		}
		env := d.Get("env_key").(string)
		if err := m.(*api.Client).ApplyTargeting(ctx, project, flag, env, targetingOf(d)); err != nil {
			return diag.FromErr(err)
		}
		d.SetId(project + "/" + env + "/" + flag)
		return read(ctx, d, m)
	}
	return &schema.Resource{
		Schema: map[string]*schema.Schema{
			"flag_id":           {Type: schema.TypeString, Required: true, ForceNew: true},
			"env_key":           {Type: schema.TypeString, Required: true, ForceNew: true},
			"targeting_enabled": {Type: schema.TypeBool, Optional: true},
			"off_variation":     {Type: schema.TypeInt, Required: true},
			"user_targets": {Type: schema.TypeList, Optional: true, Elem: &schema.Resource{Schema: map[string]*schema.Schema{
				"values": {Type: schema.TypeList, Optional: true, Elem: strList},
			}}},
			"rules": {Type: schema.TypeList, Optional: true, Elem: &schema.Resource{Schema: map[string]*schema.Schema{
				"clauses": {Type: schema.TypeList, Required: true, Elem: &schema.Resource{Schema: map[string]*schema.Schema{
					"attribute": {Type: schema.TypeString, Required: true},
					"op":        {Type: schema.TypeString, Required: true},
					"values":    {Type: schema.TypeList, Required: true, Elem: strList},
					"negate":    {Type: schema.TypeBool, Optional: true},
				}}},
				"variation": {Type: schema.TypeInt, Optional: true},
			}}},
			"flag_fallthrough": {Type: schema.TypeList, Required: true, MaxItems: 1, Elem: &schema.Resource{
				Schema: map[string]*schema.Schema{"variation": {Type: schema.TypeInt, Optional: true}}}},
		},
		CreateContext: apply,
		ReadContext:   read,
		UpdateContext: apply,
		DeleteContext: func(ctx context.Context, d *schema.ResourceData, m interface{}) diag.Diagnostics {
			project, flag, err := flagKeys(d)
			if err != nil {
				return diag.FromErr(err)
			}
			return diag.FromErr(m.(*api.Client).RemoveTargeting(ctx, project, flag, d.Get("env_key").(string)))
		},
	}
}

func resourceNull() *schema.Resource {
	return &schema.Resource{
		Schema: map[string]*schema.Schema{
			"value": {Type: schema.TypeString, Required: true},
		},
		CreateContext: func(_ context.Context, d *schema.ResourceData, _ interface{}) diag.Diagnostics {
			d.SetId(d.Get("value").(string))
			return nil
		},
		ReadContext:   func(context.Context, *schema.ResourceData, interface{}) diag.Diagnostics { return nil },
		UpdateContext: func(context.Context, *schema.ResourceData, interface{}) diag.Diagnostics { return nil },
		DeleteContext: func(context.Context, *schema.ResourceData, interface{}) diag.Diagnostics { return nil },
	}
}
